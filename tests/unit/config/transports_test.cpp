/*
 * Tests two wrappers around an http::Transport. portFallbackTransport, when a round trip fails,
 * asks a probe function for an announced port, sends the same request again there and saves the
 * host with that port into the profile. refreshingTransport, on a 401, renews the tokens through a
 * refresh function, retries once with the new token and saves the tokens. Both wrap a scripted
 * base transport that records every request, and each test gives them a config file in its own
 * temporary directory. Most tests fix the cases where no probe or retry may happen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "config/file.h"
#include "config/port_transport.h"
#include "config/refresh_transport.h"
#include "http/tls.h"

namespace tarn::config {
namespace {

namespace fs = std::filesystem;

// A base transport that answers through a function and records what it was sent.
struct ScriptedTransport : http::Transport {
  // Decides each reply; sent keeps every request in order so a test can compare a retry with the
  // first attempt.
  std::function<Result<http::Response>(const http::Request&)> answer;
  std::vector<http::Request> sent;
  Result<http::Response> RoundTrip(const http::Request& r) override {
    // Recorded before answering, so failed attempts are counted too.
    sent.push_back(r);
    return answer(r);
  }
};

// Builds a reply with a status line, e.g. status(502, "Bad Gateway") gives status "502 Bad
// Gateway".
http::Response status(int code, std::string text) {
  http::Response r;
  r.status_code = code;
  r.status = std::to_string(code) + " " + text;
  return r;
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarn-transport-XXXXXX";
    // mkdtemp fills in the XXXXXX in the buffer itself; home_ keeps a copy of the resulting path
    // and path_ is the config path beneath it.
    home_ = mkdtemp(tmpl);
    path_ = Path(home_);
  }
  void TearDown() override { fs::remove_all(home_); }
  // Overwrites the whole file with this one profile, set as current.
  void SaveProfile(const std::string& alias, Profile p) {
    File f;
    f.Current = alias;
    f.Profiles[alias] = std::move(p);
    ASSERT_TRUE(f.Save(path_));
  }

  std::string home_, path_;
  // Shared so the test keeps a handle to inspect sent after handing it to a transport.
  std::shared_ptr<ScriptedTransport> base_ = std::make_shared<ScriptedTransport>();
};

TEST_F(TransportTest, MovedGatewayIsRetriedOnTheAnnouncedPortAndRemembered) {
  // The host has no port, and the base below only answers URLs on port 8080.
  SaveProfile("nas", {.Host = "http://192.168.1.9", .Token = "t"});
  base_->answer = [](const http::Request& r) -> Result<http::Response> {
    if (r.url.starts_with("http://192.168.1.9:8080/")) return status(200, "OK");
    return Fail("connection refused");
  };
  int probes = 0;
  portFallbackTransport transport(
      base_,
      [&](const http::Context&, const std::string& host) -> std::optional<int> {
        ++probes;
        // The probe gets the bare host, without scheme or port.
        EXPECT_EQ(host, "192.168.1.9");
        return 8080;
      },
      "nas", path_);

  http::Request req{.method = "PATCH",
                    .url = "http://192.168.1.9/v1/device_management/devices",
                    .body = std::string("{\"a\":1}")};
  auto first = transport.RoundTrip(req);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status_code, 200);
  // One failed send to the port-less URL and one retry on 8080 carrying the same body.
  ASSERT_EQ(base_->sent.size(), 2u);
  EXPECT_EQ(base_->sent[1].url, "http://192.168.1.9:8080/v1/device_management/devices");
  EXPECT_EQ(base_->sent[1].body, req.body);
  // The learnt port is written into the profile's host, so later runs start on it.
  EXPECT_EQ(Load(path_)->Profiles["nas"].Host, "http://192.168.1.9:8080");

  // The next request goes straight to the learnt port.
  ASSERT_TRUE(transport.RoundTrip(req));
  ASSERT_EQ(base_->sent.size(), 3u);
  EXPECT_EQ(base_->sent[2].url, "http://192.168.1.9:8080/v1/device_management/devices");
  // The probe ran once: the second request failed nowhere.
  EXPECT_EQ(probes, 1);
}

TEST_F(TransportTest, ConcurrentRequestsLearnThePortOnce) {
  // Tasks waiting on operations share nothing but may share a host: one transport, many
  // threads, each failing on the old port until some thread has learnt the new one.
  SaveProfile("nas", {.Host = "http://192.168.1.9", .Token = "t"});
  struct LockedTransport : http::Transport {
    // The base is called from every thread, so its counter is guarded.
    std::mutex mu;
    int sent = 0;
    Result<http::Response> RoundTrip(const http::Request& r) override {
      std::lock_guard lock(mu);
      ++sent;
      if (r.url.starts_with("http://192.168.1.9:8080/")) return status(200, "OK");
      return Fail("connection refused");
    }
  };
  auto base = std::make_shared<LockedTransport>();
  std::atomic<int> probes = 0;
  portFallbackTransport transport(
      base,
      [&](const http::Context&, const std::string&) -> std::optional<int> {
        ++probes;
        return 8080;
      },
      "nas", path_);
  constexpr int kThreads = 8;
  constexpr int kRequests = 20;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        auto r = transport.RoundTrip({.url = "http://192.168.1.9/v1/device_management/health"});
        if (!r || r->status_code != 200) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // Every probe led to one failed and one repeated request; the rest went straight to 8080.
  EXPECT_EQ(base->sent, kThreads * kRequests + probes);
  // Threads that fail before the port is learnt may each probe, but a thread may not probe more
  // than once.
  EXPECT_LE(probes, kThreads);
  EXPECT_EQ(Load(path_)->Profiles["nas"].Host, "http://192.168.1.9:8080");
}

TEST_F(TransportTest, NoRetryWithoutAUsefulAnnouncement) {
  struct Case {
    const char* name;
    std::optional<int> announced;
    bool context_done;
  } cases[] = {{"nothing announced", std::nullopt, false},
               {"same port", 80, false},
               {"deadline passed", 8080, true}};
  for (const auto& c : cases) {
    auto base = std::make_shared<ScriptedTransport>();
    base->answer = [](const http::Request&) -> Result<http::Response> {
      return Fail("connection refused");
    };
    int probes = 0;
    portFallbackTransport transport(
        base,
        [&](const http::Context&, const std::string&) {
          ++probes;
          return c.announced;
        },
        "", path_);
    http::Request req{.url = "http://10.0.0.1/x"};
    if (c.context_done)
      req.context = http::Context::Background().WithTimeout(std::chrono::milliseconds(0));
    auto r = transport.RoundTrip(req);
    ASSERT_FALSE(r) << c.name;
    // With no retry the first error comes back unchanged, after exactly one send.
    EXPECT_EQ(r.error().message(), "connection refused") << c.name;
    EXPECT_EQ(base->sent.size(), 1u) << c.name;
    EXPECT_EQ(probes, c.context_done ? 0 : 1) << c.name;
  }
}

TEST_F(TransportTest, ACertificateThatWasNotAcceptedNeverTriggersTheFallback) {
  // The host answered (its certificate is the problem), so it has not moved; the retry's error
  // ("wrong version number" on a plain-HTTP port) would hide the real one.
  base_->answer = [](const http::Request& r) -> Result<http::Response> {
    // Port 8080 would answer, so any retry would show up as a success.
    if (r.url.starts_with("https://10.0.0.1:8080/")) return status(200, "OK");
    // The certificate error carries http::CertificateErrorCode and is wrapped through the "{}"
    // placeholder, which gives the message checked below.
    return Fail(Error::Wrapf(
        Error("SSL certificate problem: self-signed certificate", http::CertificateErrorCode()),
        "Get \"https://10.0.0.1/x\": {}"));
  };
  bool probed = false;
  portFallbackTransport transport(
      base_,
      [&](const http::Context&, const std::string&) {
        probed = true;
        return 8080;
      },
      "", path_);
  auto r = transport.RoundTrip({.url = "https://10.0.0.1/x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "Get \"https://10.0.0.1/x\": SSL certificate problem: self-signed certificate");
  EXPECT_FALSE(probed);
  EXPECT_EQ(base_->sent.size(), 1u);
}

TEST_F(TransportTest, AnHTTPErrorStatusNeverTriggersTheFallback) {
  // A 502 is an answer, not a failed round trip, so it is returned as it is and no probe runs.
  base_->answer = [](const http::Request&) -> Result<http::Response> {
    return status(502, "Bad Gateway");
  };
  bool probed = false;
  portFallbackTransport transport(
      base_,
      [&](const http::Context&, const std::string&) {
        probed = true;
        return 8080;
      },
      "", path_);
  auto r = transport.RoundTrip({.url = "http://10.0.0.1/x"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_code, 502);
  EXPECT_FALSE(probed);
}

TEST_F(TransportTest, A401IsRenewedOnceWithTheSameBodyAndTheTokensSaved) {
  // The refresh token rt is what makes renewal possible here.
  SaveProfile("nas", {.Host = "http://nas", .Token = "old", .RefreshToken = "rt"});
  int attempts = 0;
  base_->answer = [&](const http::Request& r) -> Result<http::Response> {
    ++attempts;
    // Only requests carrying "fresh" as their Authorization succeed, so success proves the retry
    // used the new token.
    return r.headers.Get("Authorization") == "fresh" ? status(200, "OK")
                                                     : status(401, "Unauthorized");
  };
  std::vector<std::string> refreshes;
  RefreshFunc refresh = [&](const http::Context&, const std::string& host, const std::string& rt,
                            bool insecure) -> Result<RefreshedTokens> {
    refreshes.push_back(host + " " + rt + (insecure ? " insecure" : ""));
    // An empty refresh token and a zero expiry come back, and are saved like that, as the checks
    // below show.
    return RefreshedTokens{"fresh", "", Time{}};
  };
  // The true passed here reaches the refresh function as its insecure flag, visible in the
  // recorded call.
  refreshingTransport transport(base_, "nas", refresh, true, path_);
  http::Request req{.method = "POST", .url = "http://nas/x", .body = std::string("payload")};
  req.headers.Set("Authorization", "old");
  auto r = transport.RoundTrip(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_code, 200);
  EXPECT_EQ(refreshes, std::vector<std::string>{"http://nas rt insecure"});
  ASSERT_EQ(base_->sent.size(), 2u);
  // The retry resends the POST body unchanged.
  EXPECT_EQ(base_->sent[1].body, std::optional<std::string>("payload"));
  auto saved = Load(path_);
  EXPECT_EQ(saved->Profiles["nas"].Token, "fresh");
  EXPECT_EQ(saved->Profiles["nas"].RefreshToken, "");

  // A second 401 after renewal is handed back as it is.
  base_->answer = [](const http::Request&) -> Result<http::Response> {
    return status(401, "Unauthorized");
  };
  // The file holds a refresh token again, so the 401 below is not returned for want of one.
  SaveProfile("nas", {.Host = "http://nas", .RefreshToken = "rt"});
  auto again = transport.RoundTrip(req);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status_code, 401);
}

TEST_F(TransportTest, A401WithoutRefreshTokenIsReturnedUnchanged) {
  // No refresh token is stored, so the refresh function must not be called and the request is sent
  // only once.
  SaveProfile("nas", {.Host = "http://nas", .Token = "old"});
  base_->answer = [](const http::Request&) -> Result<http::Response> {
    return status(401, "Unauthorized");
  };
  bool called = false;
  refreshingTransport transport(
      base_, "nas",
      [&](const http::Context&, const std::string&, const std::string&,
          bool) -> Result<RefreshedTokens> {
        called = true;
        return RefreshedTokens{};
      },
      false, path_);
  auto r = transport.RoundTrip({.url = "http://nas/x"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_code, 401);
  EXPECT_FALSE(called);
  EXPECT_EQ(base_->sent.size(), 1u);
}

}  // namespace
}  // namespace tarn::config
