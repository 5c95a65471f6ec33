// tarn against hosts that misbehave on purpose (tarn-sim's fault rules): an answer cut off, too
// late, too large, malformed, an HTML page, nested without end, an identity document that lies.
// Each ends the command with a clear error, within its time limit, and leaves the configuration
// file as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "tests/e2e/device_hosts.h"
#include "tests/support/fake_server.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using nlohmann::json;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Arrays nested 100,000 levels deep.
std::string deep() { return std::string(100000, '[') + std::string(100000, ']'); }

// An answer whose data envelope holds the deep nesting.
std::string deeplyNested() { return R"({"data":)" + deep() + "}"; }

// A body of 65 MiB: one MiB-sized rule body of blanks, sent 65 times.
json hugeBody(json rule) {
  // The status is set here so every caller gets a success answer whose only fault is its size;
  // rule is taken by value, so the caller's route object keeps no status or body.
  rule["status"] = 200;
  // 1 << 20 is 1,048,576 blanks; repeated 65 times that is 68,157,440 bytes, one MiB past the 64
  // MiB limit the expected errors name, so the client must stop reading rather than finish.
  rule["body"] = std::string(1 << 20, ' ');
  rule["repeat"] = 65;
  return rule;
}

// A port on which nothing listens at address right now.
int closedPort(const std::string& address) {
  // Port 0 lets the system pick a free port. EXPECT_TRUE is used because ASSERT_TRUE needs a void
  // function and this one returns the port.
  auto server = FakeServer::Start(address, 0);
  EXPECT_TRUE(server) << server.error().message();
  int port = (*server)->port();
  (*server)->Stop();
  // The server is stopped before the port is returned, so connecting to it is refused rather than
  // answered.
  return port;
}

// Replaces every "{name}" in text.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& vars) {
  // Variables are applied in order, so a later pair can rewrite text that an earlier value
  // inserted; names need not be braced, and the tests also use this to swap expiry dates in the
  // configuration.
  for (const auto& [name, value] : vars) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return text;
}

// One hostile scenario: every rule is injected into the simulator before a single run, and err is
// a template whose "{url}", "{identity}" and "{address}" are filled from the fixture's variables.
struct Case {
  std::string name;
  // Each rule is a JSON fault description handed unchanged to the simulator; an empty list would
  // run against a well-behaved host.
  std::vector<json> rules;
  std::string err;  // the whole of stderr; "*" stands for any text (byte counts, library words)
};

// A failure only counts if tarn ended it by itself with exit code 1: not stopped by the runner's
// time limit, not killed by a signal, and with nothing on stdout. name labels every assertion so
// the failing case can be told apart.
void expectFailure(const RunResult& run, const std::string& err, const std::string& name) {
  EXPECT_FALSE(run.timed_out) << name;
  EXPECT_EQ(run.signal, 0) << name;
  EXPECT_EQ(run.exit_code, 1) << name;
  EXPECT_EQ(run.out, "") << name;
  // The glob match must cover the whole of stderr, so any extra line, such as a stray warning,
  // fails the case.
  EXPECT_TRUE(sim::GlobMatch(err, run.err)) << name << "\nwant: " << err << "\ngot:  " << run.err;
}

// Each test must call start first; it sets the host, the configuration text and the variables that
// runCases and fill rely on.
class HostileHostTest : public ::testing::Test {
 protected:
  // A simulated host at address with a registered profile "nas" whose token is valid.
  void start(const std::string& address) {
    // kTwoDevices gives the simulated gateway devices to list, so a correct answer would make
    // device ls succeed and the case would fail.
    auto host = StartHost(address, kTwoDevices);
    ASSERT_TRUE(host) << host.error().message();
    host_ = std::move(*host);
    // config_ keeps the exact text written, which later runs compare against byte for byte to
    // prove nothing was rewritten.
    config_ = ConfigFor({{"nas", &host_}});
    // Mode 0600 keeps the file private to its owner.
    home_.WriteFile(kConfigPath, config_, 0600);
    // The identity URL uses the fixed port 9527, which the login and identity messages also name.
    vars_ = {{"{url}", host_.sim->GatewayURL()},
             {"{identity}", "http://" + address + ":9527/"},
             {"{address}", address}};
  }

  // Runs args once per case with the case's fault rules in place; every run must fail with
  // the case's error and leave the configuration file as it was.
  void runCases(const std::vector<std::string>& args, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      // Clearing first keeps a rule from an earlier case or test step from changing this case's
      // answers.
      ASSERT_TRUE(host_.sim->ClearFaults());
      for (const auto& rule : c.rules) ASSERT_TRUE(host_.sim->InjectFault(rule)) << c.name;
      auto run = RunTarn({.args = args, .home = home_.Path()});
      expectFailure(run, fill(c.err, vars_), c.name);
      // A failed command must not save a half-renewed token or any other change, so the file is
      // compared to the text start wrote or the test later rewrote.
      EXPECT_EQ(home_.ReadFile(kConfigPath), config_) << c.name;
    }
    // Faults are cleared once more so steps after runCases in the same test start against a
    // well-behaved host.
    ASSERT_TRUE(host_.sim->ClearFaults());
  }

  // The simulated host; its sim member takes fault rules and reports the gateway URL and port.
  SimHost host_;
  // A scratch home directory shared by every run in a test, holding the configuration at
  // kConfigPath.
  ScratchDir home_;
  std::string config_;
  // Placeholder-to-value pairs for fill; empty until start runs.
  std::vector<std::pair<std::string, std::string>> vars_;
};

TEST_F(HostileHostTest, DeviceAnswersThatBreakTheRules) {
  start("127.0.17.1");
  // Every rule here targets the device list, which device ls requests after the profile resolves.
  const json route = {{"route", "GET /v1/device_management/devices"}};
  auto with = [&](json extra) {
    json rule = route;
    // update overwrites keys present in extra, so with can add status, body, content type or close
    // to the route.
    rule.update(extra);
    return rule;
  };
  runCases({"device", "ls"},
           {
               {"closes mid-answer",
                {with({{"close", true}})},
                "Error: Get \"{url}/v1/device_management/devices\": transfer closed with * bytes "
                "remaining to read\n"},
               {"malformed JSON under a JSON content type",
                {with({{"status", 200}, {"body", R"({"data":[{"id":"fan-1",)"}})},
                "Error: json: parse error at line 1, column 24: syntax error while parsing *\n"},
               {"HTML error page",
                {with({{"status", 502},
                       {"content_type", "text/html"},
                       {"body", "<html><body><h1>502 Bad Gateway</h1></body></html>"}})},
                "Error: unexpected response: 502 Bad Gateway\n"},
               {"HTML page with a success status",
                {with({{"status", 200},
                       {"content_type", "text/html"},
                       {"body", "<!DOCTYPE html><html><body>Welcome</body></html>"}})},
                "Error: unexpected response: 200 OK\n"},
               {"nested 100,000 levels deep",
                {with({{"status", 200}, {"body", R"({"data":[],"extra":)" + deep() + "}"}})},
                "Error: json: *nested deeper than 512 levels\n"},
               {"body far larger than any answer",
                {hugeBody(route)},
                "Error: Get \"{url}/v1/device_management/devices\": response body larger than 64 "
                "MiB\n"},
           });
}

// Login needs two answers, the identity document on port 9527 and then the gateway's login
// endpoint, so faults are aimed at one or the other.
TEST_F(HostileHostTest, LoginAgainstHostileAnswers) {
  start("127.0.17.2");
  const json identity = {{"route", "GET /"}, {"listener", "identity"}};
  const json login = {{"route", "POST /v1/users/login"}};
  auto with = [](json rule, json extra) {
    rule.update(extra);
    return rule;
  };
  auto identityDocument = [&](const std::string& body) {
    return with(identity, {{"status", 200}, {"body", body}});
  };
  // The port is taken before any case runs so the same number appears in the rule body and in the
  // expected messages.
  const std::string nothing_there = std::to_string(closedPort("127.0.17.2"));
  const std::string checking = "Checking {address}:9527 for a TarnOS device...\n";
  const std::string not_a_device = "\nis this address a TarnOS device on the same network?\n";
  // Cases that reach login passed the identity check first, so their expected stderr starts with
  // both progress lines.
  const std::string logging_in = checking + "Logging in to {url} as admin...\n";
  // The expected texts show which step failed: identity faults end with the network hint, login
  // faults are wrapped in "login failed" and name the login URL.
  const std::vector<Case> cases = {
      {"identity endpoint closes mid-answer",
       {with(identity, {{"close", true}})},
       checking +
           "Error: no response from {identity}: Get \"{identity}\": transfer closed with * "
           "bytes remaining to read" +
           not_a_device},
      {"identity endpoint serves HTML",
       {identityDocument("<html><body>router login</body></html>")},
       checking + "Error: {identity} did not return a valid device info document: parse error *" +
           not_a_device},
      {"identity document nested 100,000 levels deep",
       {identityDocument(R"({"device_model":"m","hash":"h","x":)" + deep() + "}")},
       checking +
           "Error: {identity} did not return a valid device info document: *nested deeper than "
           "512 levels" +
           not_a_device},
      {"identity document announces a port beyond 65535",
       {identityDocument(R"({"device_model":"m","hash":"h","port":70000})")},
       checking +
           "Error: {identity} did not return a valid device info document: number 70000 "
           "overflows member \"port\"" +
           not_a_device},
      {"identity document announces a negative port",
       {identityDocument(R"({"device_model":"m","hash":"h","port":-80})")},
       checking +
           "Error: {identity} did not return a valid device info document: number -80 "
           "overflows member \"port\"" +
           not_a_device},
      {"identity document announces a port where nothing listens",
       {identityDocument(R"({"device_model":"m","hash":"h","port":)" + nothing_there + "}")},
       checking + "Logging in to http://{address}:" + nothing_there +
           " as admin...\nError: login failed: Post \"http://{address}:" + nothing_there +
           "/v1/users/login\": Failed to connect to {address} port " + nothing_there +
           " after * ms: Couldn't connect to server\n"},
      {"login answer closes mid-answer",
       {with(login, {{"close", true}})},
       logging_in +
           "Error: login failed: Post \"{url}/v1/users/login\": transfer closed with * bytes "
           "remaining to read\n"},
      {"login answer nested 100,000 levels deep",
       {with(login, {{"status", 200}, {"body", deeplyNested()}})},
       logging_in + "Error: login failed: login failed: 200 OK\n"},
      {"login answer is malformed JSON",
       {with(login, {{"status", 200}, {"body", R"({"data":{"token":{"access_token":"a")"}})},
       logging_in + "Error: login failed: login failed: 200 OK\n"},
      {"login answer is an HTML error page",
       {with(login,
             {{"status", 502}, {"content_type", "text/html"}, {"body", "<h1>Bad Gateway</h1>"}})},
       logging_in + "Error: login failed: login failed: 502 Bad Gateway\n"},
      {"login answer far larger than any answer",
       {hugeBody(login)},
       logging_in +
           "Error: login failed: Post \"{url}/v1/users/login\": response body larger than 64 "
           "MiB\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host_.sim->ClearFaults());
    for (const auto& rule : c.rules) ASSERT_TRUE(host_.sim->InjectFault(rule)) << c.name;
    // A fresh home per case starts without a configuration, so a file existing afterwards would
    // mean a failed login still saved a profile.
    ScratchDir home;
    auto run = RunTarn(
        {.args = {"auth", "login", "127.0.17.2", "--username", "admin", "--password", "secret"},
         .home = home.Path()});
    expectFailure(run, fill(c.err, vars_), c.name);
    EXPECT_FALSE(home.Exists(kConfigPath)) << c.name;
  }
}

TEST_F(HostileHostTest, TokenRenewalAgainstHostileAnswers) {
  // Each test uses its own loopback address, so hosts and identity ports of different tests do not
  // collide.
  start("127.0.17.3");
  // The stored token expires within five minutes, so resolution renews it first.
  config_ = fill(config_, {{"2099-01-01T00:00:00Z", "2001-01-01T00:00:00Z"}});
  // The rewritten text is also kept in config_, so runCases checks that the file still holds the
  // expired token after each failure.
  home_.WriteFile(kConfigPath, config_, 0600);
  const json refresh = {{"route", "POST /v1/users/refresh"}};
  auto with = [&](json extra) {
    json rule = refresh;
    rule.update(extra);
    return rule;
  };
  // Every renewal failure is reported under the profile name, whatever the transport or parse
  // error below it.
  const std::string failed = "Error: refreshing token for profile \"nas\": ";
  runCases(
      {"device", "ls"},
      {
          {"closes mid-answer",
           {with({{"close", true}})},
           failed + "Post \"{url}/v1/users/refresh\": transfer closed with * bytes remaining to "
                    "read\n"},
          {"data nested 100,000 levels deep",
           {with({{"status", 200}, {"body", deeplyNested()}})},
           failed + "unrecognized refresh response\n"},
          {"malformed JSON",
           {with({{"status", 200}, {"body", R"({"data":{"access_token":)"}})},
           failed + "unrecognized refresh response\n"},
          {"HTML error page",
           {with({{"status", 503}, {"content_type", "text/html"}, {"body", "<p>later</p>"}})},
           failed + "login failed: 503 Service Unavailable\n"},
          {"far larger than any answer",
           {hugeBody(refresh)},
           failed + "Post \"{url}/v1/users/refresh\": response body larger than 64 MiB\n"},
      });

  // A 401 renewed by the transport: a hostile renewal answer leaves the 401 as the answer.
  config_ = fill(config_, {{"2001-01-01T00:00:00Z", "2099-01-01T00:00:00Z"}});
  home_.WriteFile(kConfigPath, config_, 0600);
  // ExpireTokens makes the gateway reject the stored token, so device ls gets a 401 and the
  // transport tries the hostile refresh.
  ASSERT_TRUE(host_.sim->ExpireTokens());
  runCases({"device", "ls"}, {{"data nested 100,000 levels deep",
                               {with({{"status", 200}, {"body", deeplyNested()}})},
                               "Error: UNAUTHORIZED: access token expired\n"}});
}

// The gateway moves away from the port in the configuration, and the identity document then
// reports a port that is wrong or unusable; every expected error is a refused connection, showing
// which port tarn finally tried.
TEST_F(HostileHostTest, IdentityThatLiesAboutTheMovedGateway) {
  start("127.0.17.4");
  // The port recorded in the configuration before the move, which the last two cases expect tarn
  // to fall back to.
  const std::string old_port = std::to_string(host_.sim->GatewayPort());
  // The gateway moves to a new free port, so the stored port no longer answers.
  ASSERT_TRUE(host_.sim->MoveGateway(closedPort("127.0.17.4")));
  // A second free port, taken after the move so it differs from the gateway's new port.
  const std::string nothing_there = std::to_string(closedPort("127.0.17.4"));
  const json identity = {{"route", "GET /"}, {"listener", "identity"}, {"count", -1}};
  auto with = [&](json extra) {
    json rule = identity;
    rule.update(extra);
    return rule;
  };
  const std::string refused =
      "Error: Get \"http://{address}:{port}/v1/device_management/devices\": "
      "Failed to connect to {address} port {port} after * ms: Couldn't "
      "connect to server\n";
  // The first case shows tarn trusting a valid announced port; the other two show an out-of-range
  // port and a late identity answer both leaving the stored port in use.
  runCases(
      {"device", "ls"},
      {
          {"announces a port where nothing listens",
           {with({{"status", 200},
                  {"body", R"({"device_model":"m","hash":"h","port":)" + nothing_there + "}"}})},
           fill(refused, {{"{port}", nothing_there}})},
          {"announces a port beyond 65535",
           {with({{"status", 200}, {"body", R"({"device_model":"m","hash":"h","port":65536})"}})},
           fill(refused, {{"{port}", old_port}})},
          // The probe for the moved gateway waits one second; the answer comes far later.
          {"answers after the probe's deadline",
           {with({{"delay_ms", 60000}})},
           fill(refused, {{"{port}", old_port}})},
      });
}

// Temporary and permanent redirects both keep the method and body, so following one would resend
// the password or refresh token to another origin.
TEST_F(HostileHostTest, CredentialsAreNotSentOnByARedirect) {
  start("127.0.17.7");
  // Another origin, which would answer with tokens.
  auto elsewhere = FakeServer::Start("127.0.17.8", 0);
  ASSERT_TRUE(elsewhere) << elsewhere.error().message();
  (*elsewhere)->Handle("*", "/take", [](const httplib::Request&, httplib::Response& res) {
    // The answer carries tokens in both shapes the login and refresh paths read, so following the
    // redirect would have looked like success.
    res.set_content(R"({"data":{"access_token":"a","token":{"access_token":"a"}}})",
                    "application/json");
  });
  auto redirect = [&](const std::string& route, int status) {
    return json{{"route", route},
                {"status", status},
                {"body", ""},
                {"headers", {{"Location", (*elsewhere)->URL() + "/take"}}}};
  };
  for (int status : {307, 308}) {
    // Builds the status line tarn is expected to quote, for example "307 Temporary Redirect".
    const std::string answer =
        std::to_string(status) + (status == 307 ? " Temporary Redirect" : " Permanent Redirect");
    ASSERT_TRUE(host_.sim->InjectFault(redirect("POST /v1/users/login", status)));
    ScratchDir home;
    auto login = RunTarn(
        {.args = {"auth", "login", "127.0.17.7", "--username", "admin", "--password", "secret"},
         .home = home.Path()});
    expectFailure(login,
                  fill("Checking {address}:9527 for a TarnOS device...\nLogging in to {url} as "
                       "admin...\nError: login failed: refusing to follow a redirect (" +
                           answer + ") with credentials\n",
                       vars_),
                  answer);
    EXPECT_FALSE(home.Exists(kConfigPath));
  }
  // Renewal before use, and after a 401.
  std::string expired = fill(config_, {{"2099-01-01T00:00:00Z", "2001-01-01T00:00:00Z"}});
  home_.WriteFile(kConfigPath, expired, 0600);
  ASSERT_TRUE(host_.sim->InjectFault(redirect("POST /v1/users/refresh", 307)));
  auto before = RunTarn({.args = {"device", "ls"}, .home = home_.Path()});
  expectFailure(before,
                "Error: refreshing token for profile \"nas\": refusing to follow a redirect (307 "
                "Temporary Redirect) with credentials\n",
                "renewal before use");
  // The expired configuration must survive unchanged, showing nothing from the redirect was
  // stored.
  EXPECT_EQ(home_.ReadFile(kConfigPath), expired);
  // Writing the future-expiry configuration back means only the 401 from ExpireTokens can start
  // the second renewal.
  home_.WriteFile(kConfigPath, config_, 0600);
  ASSERT_TRUE(host_.sim->ExpireTokens());
  ASSERT_TRUE(host_.sim->InjectFault(redirect("POST /v1/users/refresh", 308)));
  auto after = RunTarn({.args = {"device", "ls"}, .home = home_.Path()});
  // Refusing the redirect leaves the original 401 as the command's answer.
  expectFailure(after, "Error: UNAUTHORIZED: access token expired\n", "renewal after a 401");
  EXPECT_EQ(home_.ReadFile(kConfigPath), config_);
  EXPECT_TRUE((*elsewhere)->Requests().empty());
}

// auth status reports an unanswered token check as unknown instead of failing, so exit code 0 is
// expected.
TEST_F(HostileHostTest, AuthStatusGivesUpOnATokenCheckPastItsDeadline) {
  start("127.0.17.5");
  ASSERT_TRUE(host_.sim->InjectFault({{"route", "GET /v1/users/current"}, {"delay_ms", 60000}}));
  auto run = RunTarn({.args = {"auth", "status"}, .home = home_.Path()});
  // The runner's time limit was not reached, so tarn's own deadline on the check ended the wait
  // long before the 60-second delay.
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("unknown: Get \"" + host_.sim->GatewayURL() +
                         "/v1/users/current\": context deadline exceeded"),
            std::string::npos)
      << run.out;
  // A status check that times out must not touch the stored profile.
  EXPECT_EQ(home_.ReadFile(kConfigPath), config_);
}

TEST_F(HostileHostTest, LoginGivesUpOnAnIdentityEndpointPastItsDeadline) {
  start("127.0.17.6");
  ASSERT_TRUE(
      host_.sim->InjectFault({{"route", "GET /"}, {"listener", "identity"}, {"delay_ms", 60000}}));
  ScratchDir home;
  // Logging in with a token still checks the identity endpoint first, so the delay applies to this
  // path as well.
  auto run =
      RunTarn({.args = {"auth", "login", "127.0.17.6", "--token", "abc"}, .home = home.Path()});
  expectFailure(run,
                "Checking 127.0.17.6:9527 for a TarnOS device...\nError: no response from "
                "http://127.0.17.6:9527/: Get \"http://127.0.17.6:9527/\": context deadline "
                "exceeded\nis this address a TarnOS device on the same network?\n",
                "slow identity");
  // A fresh home with no file afterwards shows nothing was saved after the identity check gave up.
  EXPECT_FALSE(home.Exists(kConfigPath));
}

}  // namespace
}  // namespace tarn::testsupport
