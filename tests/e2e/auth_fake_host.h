/*
 * Runs two fake HTTP servers on one loopback address for end-to-end login tests. The identity
 * server's root returns a device document that announces the gateway's port. The gateway answers
 * login and current-user requests. A successful login adds the issued access token to a
 * mutex-guarded set, which the current-user handler consults; tests can add more tokens with
 * AcceptToken. Start must bind both servers before serve registers the handlers, because the
 * identity document reads the gateway's port. The handlers capture this, so both servers are
 * stopped before the members go.
 */
#pragma once

// A TarnOS host for the auth tests: the identity endpoint on <address>:9527 and a gateway on a
// free port of the same address (announced in the identity document) with the user service.
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "core/error.h"
#include "tests/support/fake_server.h"

namespace tarn::testsupport {

struct FakeHostOptions {
  // The identity port is fixed, so every host in a test needs an address of its own to avoid
  // clashing with another host.
  std::string address;  // a loopback address of its own, 127.0.0.100 to 127.0.0.199
  std::string device_name = "Test NAS";
  std::string device_model = "TN-4";
  std::string hash = "0123456789abcdef";
  std::string os_version = "1.2.3";
  std::string user = "admin";
  std::string password = "secret";
  // The body of a refused login (status 401).
  std::string reject_body = R"({"code":"UNAUTHORIZED","message":"invalid credentials"})";
  // How long /v1/users/current takes to answer.
  std::chrono::milliseconds current_delay{0};
};

class FakeHost {
 public:
  // Tokens a successful login hands out.
  static constexpr const char* kAccessToken = "acc-7f3a";
  static constexpr const char* kRefreshToken = "ref-91c2";
  static constexpr int64_t kExpiresAt = 4102444800;  // 2100-01-01T00:00:00Z

  // The gateway gets port 0, that is, any free port, and the identity server gets the fixed port.
  // If the identity bind fails, the returned error drops host, and its destructor stops the
  // gateway that already started.
  static Result<std::unique_ptr<FakeHost>> Start(FakeHostOptions options) {
    std::unique_ptr<FakeHost> host(new FakeHost(std::move(options)));
    auto gateway = FakeServer::Start(host->options_.address, 0);
    if (!gateway) return Fail(gateway.error());
    host->gateway_ = std::move(*gateway);
    auto identity = FakeServer::Start(host->options_.address, 9527);
    if (!identity) return Fail(identity.error());
    host->identity_ = std::move(*identity);
    host->serve();
    return host;
  }

  ~FakeHost() {
    // Handlers use the members below; stop serving before they go.
    if (identity_) identity_->Stop();
    if (gateway_) gateway_->Stop();
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // "http://127.0.0.1xx:<gateway port>", the host a login stores.
  std::string GatewayURL() const { return gateway_->URL(); }
  FakeServer& Gateway() { return *gateway_; }
  FakeServer& Identity() { return *identity_; }
  // Takes mu_, because the current-user handler reads accepted_ while requests are being served.
  void AcceptToken(const std::string& token) {
    std::lock_guard lock(mu_);
    accepted_.insert(token);
  }

 private:
  // Private, so a host exists only through Start, with both servers bound and handlers registered.
  explicit FakeHost(FakeHostOptions options) : options_(std::move(options)) {}

  // The document is built once and captured by value, so the identity handler never touches the
  // host's members.
  void serve() {
    nlohmann::json doc = {{"device_name", options_.device_name},
                          {"device_model", options_.device_model},
                          {"hash", options_.hash},
                          {"os_version", options_.os_version},
                          {"initialized", true},
                          {"port", gateway_->port()}};
    identity_->Handle("GET", "/", [doc](const httplib::Request&, httplib::Response& res) {
      res.set_content(doc.dump(), "application/json");
    });
    gateway_->Handle("POST", "/v1/users/login",
                     [this](const httplib::Request& req, httplib::Response& res) {
                       // Parsed without exceptions: a body that is not JSON becomes a discarded
                       // value, fails is_object(), and gets the 401. A missing username or
                       // password reads as "" and matches only an empty configured value.
                       auto body = nlohmann::json::parse(req.body, nullptr, false);
                       if (body.is_object() && body.value("username", "") == options_.user &&
                           body.value("password", "") == options_.password) {
                         // Accepted before the answer is sent, so a token check that follows the
                         // login finds the token already valid.
                         AcceptToken(kAccessToken);
                         nlohmann::json token = {{"access_token", kAccessToken},
                                                 {"refresh_token", kRefreshToken},
                                                 {"expires_at", kExpiresAt}};
                         // Wrapped as {"data":{"token":{...}}}, the full login form inside a data
                         // envelope, with the expiry as Unix seconds.
                         res.set_content(nlohmann::json{{"data", {{"token", token}}}}.dump(),
                                         "application/json");
                         return;
                       }
                       res.status = 401;
                       res.set_content(options_.reject_body, "application/json");
                     });
    gateway_->Handle(
        "GET", "/v1/users/current", [this](const httplib::Request& req, httplib::Response& res) {
          // The delay comes before the lock is taken, so a slow current-user request does not hold
          // up AcceptToken or a login.
          std::this_thread::sleep_for(options_.current_delay);
          std::lock_guard lock(mu_);
          // The header is compared verbatim. A request without one reads as "", which is accepted
          // only if "" itself was added.
          if (accepted_.contains(req.get_header_value("Authorization"))) {
            res.set_content(R"({"data":{"username":"admin"}})", "application/json");
          } else {
            res.status = 401;
            res.set_content(R"({"message":"invalid access token"})", "application/json");
          }
        });
  }

  FakeHostOptions options_;
  std::unique_ptr<FakeServer> gateway_;
  std::unique_ptr<FakeServer> identity_;
  std::mutex mu_;
  // Tokens the current-user handler treats as valid; guarded by mu_.
  std::set<std::string> accepted_;
};

}  // namespace tarn::testsupport
