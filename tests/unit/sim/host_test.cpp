/*
 * Tests the simulated host through Handle: the identity listener, token checks on device routes,
 * percent-decoding of path segments, fault rules added through /_sim/faults, and the loopback
 * limit and redaction of the control routes. The fixture builds the Host with a manual clock that
 * reads now_, so a test moves time by changing now_.
 */
#include "sim/host.h"

#include <gtest/gtest.h>

namespace tarn::sim {
namespace {

using nlohmann::json;

class HostTest : public ::testing::Test {
 protected:
  // now_ is declared before host_, so it is initialised before the clock receives its address.
  HostTest() : host_(config(), DefaultMachine(1), ManualClock(&now_)) {}

  static HostConfig config() {
    HostConfig c;
    c.identity = DefaultIdentity("127.0.0.2", 1);
    c.users = {{"admin", "pw", "admin"}};
    c.gateway_port = 8080;
    return c;
  }

  // Defaults to the gateway listener and a loopback remote, and sends an Authorization header only
  // when a token is given.
  Reply call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& token = "", Listener listener = Listener::kGateway,
             const std::string& remote = "127.0.0.1") {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.listener = listener;
    r.remote_addr = remote;
    if (!token.empty()) r.headers["Authorization"] = token;
    return host_.Handle(r);
  }
  std::string login() {
    // Returns data.token.access_token from the login reply.
    Reply r = call("POST", "/v1/users/login", R"({"username":"admin","password":"pw"})");
    return json::parse(r.body)["data"]["token"]["access_token"];
  }

  Nanos now_ = 1'800'000'000 * kSecond;
  Host host_;
};

// The port appears while the gateway is on 8080 and disappears once it is set to 80.
TEST_F(HostTest, IdentityAnnouncesTheGatewayPort) {
  json doc = json::parse(call("GET", "/", "", "", Listener::kIdentity).body);
  EXPECT_EQ(doc["device_name"], "tarn-sim-2");
  EXPECT_EQ(doc["port"], 8080);
  host_.SetGatewayPort(80);
  EXPECT_FALSE(json::parse(call("GET", "/", "", "", Listener::kIdentity).body).contains("port"));
}

TEST_F(HostTest, EveryDeviceRouteWantsAValidToken) {
  std::string token = login();
  const char* routes[][2] = {
      {"GET", "/v1/device_management/devices"},
      {"GET", "/v1/device_management/devices/bay-0"},
      {"POST", "/v1/device_management/devices/bay-0/commands"},
      {"GET", "/v1/device_management/devices/zone-hdd/settings"},
      {"PATCH", "/v1/device_management/devices/zone-hdd/settings"},
      {"GET", "/v1/device_management/devices/cpu-0/telemetry"},
      {"GET", "/v1/device_management/devices/cpu-0/telemetry/history"},
      {"GET", "/v1/device_management/events"},
      {"GET", "/v1/device_management/health"},
      {"GET", "/v1/device_management/operations/op-1"},
      {"DELETE", "/v1/device_management/operations/op-1"},
      {"GET", "/v1/device_management/settings/schemas/fan.settings.v1"},
      {"GET", "/v1/device_management/telemetry/schemas/fan.telemetry.v1"},
      {"GET", "/v1/users/current"},
  };
  // Each route must refuse both a missing header and an unknown token.
  for (auto& [method, path] : routes) {
    EXPECT_EQ(call(method, path).status, 401) << path;
    EXPECT_EQ(call(method, path, "", "bogus").status, 401) << path;
  }
  // The bare token without a "Bearer " prefix is accepted here.
  EXPECT_EQ(call("GET", "/v1/device_management/health", "", token).status, 200);
  // An hour later the same token is refused with its own expiry message.
  now_ += 3600 * kSecond;
  Reply expired = call("GET", "/v1/device_management/health", "", token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(json::parse(expired.body)["message"], "access token expired");
}

TEST_F(HostTest, EncodedSlashStaysInsideOneSegment) {
  std::string token = login();
  // %2F is decoded inside the last segment, so the route still matches and the lookup is for the
  // id fan/settings.
  Reply r = call("GET", "/v1/device_management/settings/schemas/fan%2Fsettings", "", token);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(json::parse(r.body)["message"], "settings schema fan/settings not found");
}

TEST_F(HostTest, FaultRulesAnswerTheNextRequestsThenStop) {
  std::string token = login();
  // "dev*" matches the devices route, and count 2 means only the next two matching requests get
  // the fault.
  Reply added = call("POST", "/_sim/faults",
                     R"({"route":"GET /v1/device_management/dev*","status":502,"count":2,
                         "body":"<html>down</html>","content_type":"text/html"})");
  ASSERT_EQ(added.status, 201) << added.body;
  for (int i = 0; i < 2; ++i) {
    Reply r = call("GET", "/v1/device_management/devices", "", token);
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.content_type, "text/html");
    EXPECT_EQ(r.body, "<html>down</html>");
  }
  // The third request gets the real reply again.
  EXPECT_EQ(call("GET", "/v1/device_management/devices", "", token).status, 200);

  call("POST", "/_sim/faults", R"({"route":"GET /v1/device_management/events","close":true})");
  Reply cut = call("GET", "/v1/device_management/events", "", token);
  EXPECT_EQ(cut.status, 200);
  // A close rule with no status keeps 200 and the real body, but closes after half its bytes.
  EXPECT_EQ(cut.close_after_bytes, static_cast<long>(cut.body.size() / 2));

  // A repeated body is cut halfway through the whole of it, not through one copy.
  call("POST", "/_sim/faults",
       R"({"route":"GET /v1/device_management/health","status":200,"body":"[[","repeat":1000,
           "close":true})");
  // "[[" repeated 1000 times is 2000 bytes, so the cut falls at 1000.
  Reply large = call("GET", "/v1/device_management/health", "", token);
  EXPECT_EQ(large.body, "[[");
  EXPECT_EQ(large.repeat, 1000);
  EXPECT_EQ(large.close_after_bytes, 1000);
  // A repeat of 0 is refused.
  EXPECT_EQ(call("POST", "/_sim/faults", R"({"status":200,"body":"x","repeat":0})").status, 400);
}

TEST_F(HostTest, ControlIsForLoopbackOnlyAndLogsNoSecrets) {
  // A non-loopback remote is forbidden, while the IPv4-mapped loopback form is allowed.
  EXPECT_EQ(call("GET", "/_sim/state", "", "", Listener::kGateway, "10.0.0.5").status, 403);
  EXPECT_EQ(call("GET", "/_sim/state", "", "", Listener::kGateway, "::ffff:127.0.0.1").status, 200);
  std::string token = login();
  call("GET", "/v1/device_management/health", "", "Bearer " + token);
  // Only the login and the health call are logged, not the control requests.
  json log = json::parse(call("GET", "/_sim/requests").body)["data"];
  ASSERT_EQ(log.size(), 2u);
  std::string text = log.dump();
  // Neither the password nor the token may appear anywhere in the log.
  EXPECT_EQ(text.find("pw"), std::string::npos);
  EXPECT_EQ(text.find(token), std::string::npos);
  EXPECT_EQ(log[1]["auth"], "valid");
  // The log records that the token was valid and came with the Bearer prefix.
  EXPECT_EQ(log[1]["bearer"], true);
}

}  // namespace
}  // namespace tarn::sim
