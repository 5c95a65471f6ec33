// Renewed tokens against what other tarn processes do to the file while the host answers.
#include "config/token_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace tarn::config {
namespace {

// The three expiries are ordered kEarlier < kOurs < kLater, so each case's expiry decides whether
// this run's rotation or the other process's rotation is newer.
const Time kOurs = Time::FromUnix(4102444800);  // the expiry the renewal hands out
const Time kEarlier = Time::FromUnix(4102444000);
const Time kLater = Time::FromUnix(4102445000);

class TokenStoreTest : public ::testing::Test {
 protected:
  // Writes a file with "nas" as current, holding refresh token r-1 and expiry kEarlier, next to a
  // "lab" profile with only a token; the case loop calls it again so each case starts from this
  // same file.
  void SetUp() override {
    File file;
    file.Current = "nas";
    file.Profiles["nas"] = {.Host = "http://nas",
                            .Token = "a-1",
                            .DeviceHash = "h1",
                            .RefreshToken = "r-1",
                            .TokenExpiresAt = kEarlier};
    file.Profiles["lab"] = {.Host = "http://lab", .Token = "t-lab"};
    ASSERT_TRUE(file.Save(path_));
  }
  File Stored() {
    auto file = Load(path_);
    // On a load error this records a failure and the empty File returned below makes the later
    // comparisons fail instead of crashing.
    EXPECT_TRUE(file) << file.error().message();
    return file ? *file : File{};
  }
  // What another process writes while the host answers (without the lock: the test checks
  // that nobody holds it then).
  void Meanwhile(const std::function<void(File&)>& change) {
    // Reads the file as it now stands, applies the case's change and saves it without taking the
    // lock; left_ keeps the result as the base the test expects afterwards.
    File file = Stored();
    change(file);
    ASSERT_TRUE(file.Save(path_));
    left_ = file;
  }
  bool LockIsFree() {
    // A non-blocking exclusive flock on the config directory succeeds only if nobody holds it;
    // closing the descriptor releases the lock again, and a directory that cannot be opened counts
    // as not free.
    int fd = open(home_.Join(".config/tarn").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
  }

  testsupport::ScratchDir home_;
  const std::string path_ = Path(home_.Path());
  File left_;  // the file as the other process left it
};

TEST_F(TokenStoreTest, WhatOthersWroteMeanwhileIsKeptAndTheLaterRotationWins) {
  struct Case {
    const char* name;
    std::function<void(File&)> meanwhile;
    bool refresh_fails;
    std::string want_token;    // the access token the run goes on with ("" for an error)
    std::string stored_token;  // the profile's token in the file afterwards ("" when gone)
  } cases[] = {
      {"other changes only",
       [](File& f) {
         f.Current = "lab";
         f.Profiles["lab"].Token = "t-lab-2";
         f.Profiles["new"].Host = "http://new";
       },
       false, "a-2", "a-2"},
      {"renewed elsewhere, expiring later",
       [](File& f) {
         f.Profiles["nas"].Token = "a-9";
         f.Profiles["nas"].RefreshToken = "r-9";
         f.Profiles["nas"].TokenExpiresAt = kLater;
       },
       false, "a-9", "a-9"},
      {"renewed elsewhere, expiring earlier",
       [](File& f) {
         f.Profiles["nas"].Token = "a-0";
         f.Profiles["nas"].RefreshToken = "r-0";
         f.Profiles["nas"].TokenExpiresAt = kEarlier;
       },
       false, "a-2", "a-2"},
      {"logged out", [](File& f) { f.Profiles.erase("nas"); }, false, "a-2", ""},
      {"logged in to another device under the alias",
       [](File& f) {
         f.Profiles["nas"] = {.Host = "http://nas2", .Token = "t-2", .DeviceHash = "h2"};
       },
       false, "a-2", "t-2"},
      {"refused after another process renewed",
       [](File& f) {
         f.Profiles["nas"].Token = "a-9";
         f.Profiles["nas"].RefreshToken = "r-9";
       },
       true, "a-9", "a-9"},
      {"refused", [](File&) {}, true, "", "a-1"},
  };
  for (const auto& c : cases) {
    SetUp();
    // The profile as the caller held it before renewing: token a-1, refresh token r-1.
    const Profile profile = Stored().Profiles["nas"];
    bool lock_free = false;
    // Runs while the host is answering: it checks the lock is free, lets the other process write,
    // and then fails or returns a-2/r-2 expiring at kOurs.
    RefreshFunc refresh = [&](const http::Context&, const std::string& host,
                              const std::string& refresh_token, bool) -> Result<RefreshedTokens> {
      EXPECT_EQ(host, "http://nas") << c.name;
      EXPECT_EQ(refresh_token, "r-1") << c.name;
      lock_free = LockIsFree();
      Meanwhile(c.meanwhile);
      if (c.refresh_fails) return Fail("invalid refresh token");
      return RefreshedTokens{"a-2", "r-2", kOurs};
    };
    auto got = RenewAndStore(http::Context::Background(), refresh, {.config_path = path_}, "nas",
                             profile, false);
    EXPECT_TRUE(lock_free) << c.name << ": the lock was held while the host answered";
    if (c.want_token.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), "invalid refresh token") << c.name;
    } else {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      EXPECT_EQ(got->AccessToken, c.want_token) << c.name;
    }

    File after = Stored();
    // Only when this run's tokens should win are they laid over what the other process left; for
    // "renewed elsewhere, expiring earlier", left_ holds a-0 at kEarlier, kOurs is later, so the
    // file must show a-2, r-2 and kOurs.
    File expected = left_;
    if (c.stored_token == "a-2") {  // with this renewal's tokens in the profile
      expected.Profiles["nas"].Token = "a-2";
      expected.Profiles["nas"].RefreshToken = "r-2";
      expected.Profiles["nas"].TokenExpiresAt = kOurs;
    }
    EXPECT_EQ(after, expected) << c.name;
    // An empty stored_token means the profile was erased meanwhile and the renewal must not bring
    // it back.
    if (c.stored_token.empty()) {
      EXPECT_FALSE(after.Profiles.contains("nas")) << c.name;
    } else {
      EXPECT_EQ(after.Profiles["nas"].Token, c.stored_token) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarn::config
