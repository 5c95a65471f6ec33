// RefreshToken as the refresh function of profile resolution and of the token-refresh
// transport, against a user service on loopback: the renewed tokens are used and saved.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "config/file.h"
#include "config/refresh_transport.h"
#include "config/replace_file.h"
#include "config/resolve.h"
#include "http/transport.h"
#include "tests/support/fake_server.h"
#include "tests/support/scratch_dir.h"
#include "tokens/credentials.h"

namespace tarn::tokens {
namespace {

using testsupport::FakeServer;

class RenewalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port; SaveProfile stores server_->URL() as the
    // profile's Host, so whichever port was chosen is the one written to the file.
    auto server = FakeServer::Start("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    // The refresh token r-1 buys a-2 and r-2; the device API accepts only a-2.
    server_->Handle(
        "POST", "/v1/users/refresh", [](const httplib::Request& req, httplib::Response& res) {
          // The body must match exactly. Any other refresh token gets a 401 carrying the JSON
          // message, including the r-stale token in ThroughResolution. That message text reappears
          // inside the error that test asserts.
          if (req.body != R"({"refresh_token":"r-1"})") {
            res.status = 401;
            res.set_content(R"({"message":"invalid refresh token"})", "application/json");
            return;
          }
          // A valid refresh returns the new pair a-2/r-2 and an expires_at in Unix seconds.
          // ThroughResolution compares the saved TokenExpiresAt against Time::FromUnix of this
          // same number.
          res.set_content(R"({"data":{"access_token":"a-2","refresh_token":"r-2",)"
                          R"("expires_at":1767225600}})",
                          "application/json");
        });
    server_->Handle("GET", "/v1/device_management/devices",
                    [](const httplib::Request& req, httplib::Response& res) {
                      // The status stays at its default 200 only for exactly a-2. So a 200
                      // reaching the test proves the request was sent again with the renewed
                      // token.
                      if (req.get_header_value("Authorization") != "a-2") res.status = 401;
                    });
  }

  // Overwrites the file with a single current profile "nas" holding the old access token a-1.
  // ThroughResolution passes 240 seconds and expects a renewal; the transport cases pass 3600
  // seconds so that only the 401 leads to one.
  void SaveProfile(Time expires, std::string refresh = "r-1") {
    config::File file;
    file.Current = "nas";
    file.Profiles["nas"] = {.Host = server_->URL(),
                            .Token = "a-1",
                            .RefreshToken = std::move(refresh),
                            .TokenExpiresAt = expires};
    // ASSERT inside a void helper only returns from the helper. A failed save is recorded, but the
    // calling test keeps running.
    ASSERT_TRUE(file.Save(path_));
  }
  // Reloads from disk on each call, so assertions see what was persisted rather than what is in
  // memory. A failed load records a failure and yields an empty Profile, so later comparisons fail
  // instead of dereferencing nothing.
  config::Profile Stored() {
    auto file = config::Load(path_);
    EXPECT_TRUE(file);
    return file ? file->Profiles["nas"] : config::Profile{};
  }

  // RefreshToken as the composition root binds it, to the real HTTP clients (no proxy).
  const config::RefreshFunc refresh_ = std::bind_front(
      RefreshToken, http::NewClientFunc([](bool insecure) { return http::New(insecure, {}); }));
  // home_ is declared before path_, so it is built first and path_ can derive the config path from
  // it. Reordering these members would break that.
  testsupport::ScratchDir home_;
  const std::string path_ = config::Path(home_.Path());
  std::unique_ptr<FakeServer> server_;
};

TEST_F(RenewalTest, ThroughResolution) {
  SaveProfile(Time::Now().AddSeconds(240));
  auto configs =
      config::ResolveProfiles(http::Context::Background(), refresh_, {.config_path = path_});
  ASSERT_TRUE(configs) << configs.error().message();
  EXPECT_EQ((*configs)[0].Token, "a-2");
  config::Profile p = Stored();
  EXPECT_EQ(p.Token, "a-2");
  EXPECT_EQ(p.RefreshToken, "r-2");
  EXPECT_EQ(p.TokenExpiresAt, Time::FromUnix(1767225600));

  // The second round reuses the same path with a refresh token the server rejects. The error joins
  // the server's message with a login hint built from the stored Host and the alias.
  SaveProfile(Time::Now().AddSeconds(240), "r-stale");
  configs = config::ResolveProfiles(http::Context::Background(), refresh_, {.config_path = path_});
  ASSERT_FALSE(configs);
  EXPECT_EQ(configs.error().message(),
            "refreshing token for profile \"nas\": invalid refresh token\nlog in again: run "
            "\"tarn auth login " +
                server_->URL() + " --alias nas\"");
  // The failed refresh leaves the file as SaveProfile wrote it.
  EXPECT_EQ(Stored().Token, "a-1");
}

TEST_F(RenewalTest, ThroughA401) {
  SaveProfile(Time::Now().AddSeconds(3600));
  // Wraps a plain client's transport for profile "nas" with the refresh function and the config
  // path the renewal is saved to.
  config::refreshingTransport transport(http::New(false, {})->transport, "nas", refresh_, false,
                                        path_);
  http::Request request;
  request.url = server_->URL() + "/v1/device_management/devices";
  request.headers.Set("Authorization", "a-1");
  // The fake server answers a-1 with 401. The 200 and the stored a-2/r-2 below show the transport
  // renewed, saved and sent the request again.
  auto response = transport.RoundTrip(request);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status_code, 200);
  EXPECT_EQ(Stored().Token, "a-2");
  EXPECT_EQ(Stored().RefreshToken, "r-2");
}

TEST_F(RenewalTest, AFileThatCannotBeWrittenSpendsNoRefreshToken) {
  // The disk is full: the host must not rotate tokens that could not be stored.
  const config::ReserveFunc full_disk = [](int, off_t, const std::string& name) -> Result<void> {
    return Fail(Error::FromErrno("write " + name, ENOSPC));
  };
  // Only the prefix is known, because the temporary file's name continues after "tmp-". The
  // assertion below therefore uses starts_with.
  const std::string temp_prefix = home_.Join(".config/tarn/.config.yaml.tmp-");

  // At resolution: the command fails, naming the reason.
  SaveProfile(Time::Now().AddSeconds(240));
  auto configs = config::ResolveProfiles(http::Context::Background(), refresh_,
                                         {.config_path = path_, .reserve = full_disk});
  ASSERT_FALSE(configs);
  EXPECT_TRUE(configs.error().message().starts_with("refreshing token for profile \"nas\": write " +
                                                    temp_prefix))
      << configs.error().message();
  EXPECT_TRUE(configs.error().message().ends_with(": No space left on device"));

  // After a 401: the 401 stands.
  SaveProfile(Time::Now().AddSeconds(3600));
  // Same as in ThroughA401, plus nullptr and the failing reservation function.
  config::refreshingTransport transport(http::New(false, {})->transport, "nas", refresh_, false,
                                        path_, nullptr, full_disk);
  http::Request request;
  request.url = server_->URL() + "/v1/device_management/devices";
  request.headers.Set("Authorization", "a-1");
  auto response = transport.RoundTrip(request);
  ASSERT_TRUE(response) << response.error().message();
  // The 401 comes back as a successful RoundTrip with status 401, not as an error.
  EXPECT_EQ(response->status_code, 401);

  // No request ever reached the refresh endpoint in either half. The refresh token r-1 was not
  // spent, which is why the stored values below are unchanged.
  for (const auto& r : server_->Requests()) EXPECT_NE(r.target, "/v1/users/refresh");
  EXPECT_EQ(Stored().RefreshToken, "r-1");
  EXPECT_EQ(Stored().Token, "a-1");
  // No temporary file is left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(home_.Join(".config/tarn"))) {
    ++entries;
  }
  // Exactly one entry, the config file itself: no temporary file from the failed reservations
  // remains.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace tarn::tokens
