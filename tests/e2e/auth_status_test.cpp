// auth status against fake hosts: valid, refused (401), unreachable and missing tokens, one
// host and several checked at once.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/auth_fake_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::FakeHost;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Starts fake TarnOS gateways on separate loopback addresses, writes config files pointing at them
// and checks auth status for one host and for all hosts at once. StartStatusHost records a failure
// instead of aborting and returns null, so callers follow it with ASSERT_TRUE. Profile builds the
// indented YAML block for one alias. In these tests a token registered with AcceptToken is
// reported valid and any other stored token as 401. The host's request log lets a test check
// exactly what tarn sent.
std::unique_ptr<FakeHost> StartStatusHost(testsupport::FakeHostOptions options) {
  auto host = FakeHost::Start(std::move(options));
  EXPECT_TRUE(host) << host.error().message();
  return host ? std::move(*host) : nullptr;
}

std::string Profile(const std::string& alias, const std::string& host, const std::string& token,
                    const std::string& extra = "") {
  std::string p = fmt::format("    {}:\n        host: {}\n", alias, host);
  // An empty token leaves the token line out entirely, which status reports as "not set".
  if (!token.empty()) p += fmt::format("        token: {}\n", token);
  return p + extra;
}

TEST(AuthStatusTest, OneHost) {
  auto host = StartStatusHost({.address = "127.0.0.120"});
  ASSERT_TRUE(host);
  host->AcceptToken("good");
  const std::string url = host->GatewayURL();
  ScratchDir home;
  // Rewrites the config before every run so each case starts from its own file; the given args
  // follow "auth status".
  auto run = [&](const std::string& config, std::vector<std::string> args) {
    home.WriteFile(".config/tarn/config.yaml", config, 0600);
    args.insert(args.begin(), {"auth", "status"});
    return RunTarn({.args = args, .home = home.Path()});
  };
  const std::string extra =
      "        username: admin\n        device_name: Test NAS\n        device_model: TN-4\n";

  RunResult r = run("current: nas\nprofiles:\n" + Profile("nas", url, "good", extra), {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "* nas\n"
            "Host:    " +
                url +
                "\n"
                "Device:  Test NAS (TN-4)\n"
                "Token:   valid\n"
                "User:    admin\n"
                "Status:  reachable (1.2.3, hash 01234567)\n");
  // One status check of a valid token sends exactly one request, to the current-user endpoint.
  auto sent = host->Gateway().Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/users/current");
  EXPECT_EQ(sent[0].headers.find("Authorization")->second, "good") << "sent verbatim";

  // The only host, not active: checked all the same, as with --all; JSON is one object.
  r = run("profiles:\n" + Profile("nas", url, "stale", "        device_name: Test NAS\n"),
          {"--all", "-o", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"host\": \"" + url +
                       "\",\n  \"device_name\": \"Test NAS\",\n  \"token_state\": \"invalid (401 "
                       "Unauthorized)\",\n  \"reachable\": true,\n  \"os_version\": \"1.2.3\",\n  "
                       "\"hash\": \"01234567\"\n}\n");

  // A current alias without a stored profile is an empty profile.
  r = run("current: gone\nprofiles:\n" + Profile("nas", url, "good"), {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "* gone\n"
            "Host:    \n"
            "Token:   not set\n"
            "Status:  invalid host: invalid host \"http://\"\n");

  // No host at all: the plain line, also when a document was asked for.
  for (const char* format : {"table", "json"}) {
    r = run("current: \"\"\n", {"-o", format});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Not logged in to any TarnOS host. Run \"tarn auth login <host>\".\n");
  }
}

// Four hosts checked at once; "a" answers last. Blocks come in finishing order, the document in
// alias order.
TEST(AuthStatusTest, AllHostsAtOnce) {
  // The 1.5 s delay on the current-user reply makes "a" finish last, so its block ends the table
  // output even though it sorts first.
  auto slow = StartStatusHost({.address = "127.0.0.121",
                               .device_name = "Slow",
                               .current_delay = std::chrono::milliseconds(1500)});
  auto fast = StartStatusHost({.address = "127.0.0.122", .device_name = "Fast"});
  ASSERT_TRUE(slow && fast);
  slow->AcceptToken("good");
  ScratchDir home;
  home.WriteFile(".config/tarn/config.yaml",
                 "current: b\nprofiles:\n" + Profile("a", slow->GatewayURL(), "good") +
                     Profile("b", fast->GatewayURL(), "refused") +
                     Profile("c", "http://127.0.0.123:1", "any") +
                     Profile("d", fast->GatewayURL(), "", "        insecure: true\n"),
                 0600);

  RunResult r = RunTarn({.args = {"auth", "status", "--all"}, .home = home.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Two leading spaces instead of "* " because "a" is not the active profile.
  const std::string a_block = "  a\nHost:    " + slow->GatewayURL() +
                              "\nToken:   valid\nStatus:  reachable (1.2.3, hash 01234567)\n";
  EXPECT_THAT(r.out, ::testing::EndsWith("\n\n" + a_block)) << r.out;
  EXPECT_THAT(r.out, HasSubstr("* b\nHost:    " + fast->GatewayURL() +
                               "\nToken:   invalid (401 Unauthorized)\nStatus:  reachable"));
  EXPECT_THAT(r.out, HasSubstr("  c\nHost:    http://127.0.0.123:1\nToken:   unknown: "));
  EXPECT_THAT(r.out, HasSubstr("\nStatus:  unreachable: no response from "
                               "http://127.0.0.123:9527/"));
  EXPECT_THAT(r.out, HasSubstr("  d\nHost:    " + fast->GatewayURL() +
                               "\nToken:   not set\nTLS:     certificate verification skipped "
                               "(--insecure)\nStatus:  reachable"));
  // Single blank lines between the four blocks and nowhere else.
  size_t blank_lines = 0;
  // Searching again from at + 1 counts a triple newline twice; the check below rules triples out
  // on its own.
  for (size_t at = r.out.find("\n\n"); at != std::string::npos; at = r.out.find("\n\n", at + 1)) {
    ++blank_lines;
  }
  EXPECT_EQ(blank_lines, 3u);
  EXPECT_EQ(r.out.find("\n\n\n"), std::string::npos);

  r = RunTarn({.args = {"auth", "status", "--all", "-o", "json"}, .home = home.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The document is an array in alias order; each entry has "profile" and "data" keys, whatever
  // order the checks finished in.
  auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.size(), 4u);
  const char* aliases[] = {"a", "b", "c", "d"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(doc[i]["profile"], aliases[i]);
  EXPECT_EQ(doc[0]["data"]["token_state"], "valid");
  EXPECT_EQ(doc[1]["data"]["token_state"], "invalid (401 Unauthorized)");
  EXPECT_THAT(doc[2]["data"]["token_state"].get<std::string>(), StartsWith("unknown: "));
  EXPECT_EQ(doc[2]["data"]["reachable"], false);
  EXPECT_THAT(doc[2]["data"]["error"].get<std::string>(), StartsWith("unreachable: "));
  EXPECT_EQ(doc[3]["data"]["token_state"], "not set");
  EXPECT_EQ(doc[3]["data"]["insecure"], true);

  // Colours on a terminal: valid green, invalid red, unknown yellow, not set grey.
  r = RunTarn({.args = {"auth", "status", "--all"}, .home = home.Path(), .terminal_out = true});
  EXPECT_THAT(r.terminal, HasSubstr("\x1b[32mvalid\x1b[0m"));
  EXPECT_THAT(r.terminal, HasSubstr("\x1b[31minvalid (401 Unauthorized)\x1b[0m"));
  EXPECT_THAT(r.terminal, HasSubstr("\x1b[33munknown: "));
  EXPECT_THAT(r.terminal, HasSubstr("\x1b[90mnot set\x1b[0m"));
  EXPECT_THAT(r.terminal, HasSubstr("\x1b[31munreachable: "));
  EXPECT_THAT(r.terminal, HasSubstr("* \x1b[1mb\x1b[0m\n"));
  // The stored token "refused" of profile "b" must not appear anywhere in the output.
  EXPECT_EQ(r.terminal.find("refused"), std::string::npos) << "tokens never shown";
}

}  // namespace
}  // namespace tarn
