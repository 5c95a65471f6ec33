// Token renewal between tarn processes: a host that is slow to answer a renewal keeps no other
// tarn process from its configuration file, and a refresh token the host no longer takes ends
// with the way back in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "config/file.h"
#include "tests/support/fake_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRotationConfigPath = ".config/tarn/config.yaml";

// A user service that takes the refresh token r-1 once, answering only when the test lets it,
// and turns every other one down.
class SlowUserService {
 public:
  void Start() {
    auto server = FakeServer::Start("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    server_->Handle(
        "POST", "/v1/users/refresh", [this](const httplib::Request& req, httplib::Response& res) {
          if (req.body != R"({"refresh_token":"r-1"})") {
            res.status = 401;
            res.set_content(R"({"message":"invalid refresh token"})", "application/json");
            return;
          }
          std::unique_lock lock(mu_);
          arrived_ = true;
          changed_.notify_all();
          changed_.wait_for(lock, 60s, [this] { return released_; });
          res.set_content(R"({"access_token":"a-2","refresh_token":"r-2",)"
                          R"("expires_at":4102444800})",
                          "application/json");
        });
  }
  ~SlowUserService() {
    Release();
    if (server_) server_->Stop();
  }

  // Waits (bounded) until a renewal is being held.
  bool WaitForRenewal() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 20s, [this] { return arrived_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    changed_.notify_all();
  }
  std::string URL() const { return server_->URL(); }

 private:
  std::unique_ptr<FakeServer> server_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool released_ = false;
};

std::string configWith(const std::string& url, const std::string& refresh_token) {
  return "current: h7\n"
         "profiles:\n"
         "    h7:\n"
         "        host: " +
         url +
         "\n"
         "        token: a-1\n"
         "        refresh_token: " +
         refresh_token +
         "\n"
         "        token_expires_at: 2001-01-01T00:00:00Z\n"
         "    other:\n"
         "        host: http://127.0.0.1:1\n"
         "        token: t-other\n";
}

TEST(TokenRotationTest, ASlowRenewalHoldsNoLockOverOtherCommands) {
  SlowUserService service;
  ASSERT_NO_FATAL_FAILURE(service.Start());
  ScratchDir home;
  home.WriteFile(kRotationConfigPath, configWith(service.URL(), "r-1"), 0600);

  // The stored token has expired: resolution renews it before device ls asks for anything.
  RunResult listing;
  std::thread renewing([&] {
    listing = RunTarn({.args = {"device", "ls"}, .home = home.Path(), .timeout = 60s});
  });
  ASSERT_TRUE(service.WaitForRenewal());

  // Meanwhile another tarn changes the file; it would wait for the lock for 30 seconds.
  auto switched =
      RunTarn({.args = {"auth", "switch", "other"}, .home = home.Path(), .timeout = 15s});
  service.Release();
  renewing.join();
  EXPECT_FALSE(switched.timed_out);
  EXPECT_EQ(switched.exit_code, 0) << switched.err;
  EXPECT_EQ(switched.out, "Switched to \"other\" (http://127.0.0.1:1)\n");
  EXPECT_EQ(switched.err, "");
  EXPECT_FALSE(listing.timed_out);

  // Both changes are in the file: the switch and the renewed tokens.
  auto file = config::Load(home.Join(kRotationConfigPath));
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->Current, "other");
  EXPECT_EQ(file->Profiles["h7"].Token, "a-2");
  EXPECT_EQ(file->Profiles["h7"].RefreshToken, "r-2");
  EXPECT_EQ(file->Profiles["other"].Token, "t-other");
}

TEST(TokenRotationTest, ARefusedRefreshTokenSaysHowToLogInAgain) {
  SlowUserService service;
  ASSERT_NO_FATAL_FAILURE(service.Start());
  ScratchDir home;
  const std::string config = configWith(service.URL(), "r-spent");
  home.WriteFile(kRotationConfigPath, config, 0600);
  auto run = RunTarn({.args = {"device", "ls"}, .home = home.Path()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: refreshing token for profile \"h7\": invalid refresh token\n"
            "log in again: run \"tarn auth login " +
                service.URL() + " --alias h7\"\n");
  EXPECT_EQ(home.ReadFile(kRotationConfigPath), config);
}

}  // namespace
}  // namespace tarn::testsupport
