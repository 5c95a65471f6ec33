// Tokens and passwords never reach what tarn prints or the files it leaves behind: every
// command that handles one is run, with successes and failures and with the HTTP trace on, and
// everything it wrote on standard output, standard error and disk (other than the configuration
// file, which keeps the tokens by design) is searched for each secret.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/device_hosts.h"
#include "tests/support/fake_server.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

constexpr const char* kPassword = "pw-Horse-Battery-91";
constexpr const char* kWrongPassword = "pw-Wrong-Staple-27";
constexpr const char* kManualToken = "tok-Manual-5c1e9a";
constexpr const char* kEnvToken = "tok-Env-77d03b";
constexpr const char* kURLPassword = "pw-In-The-Url-3f";
constexpr const char* kProxyPassword = "pw-Proxy-Only-8d2e";

// The values of "token:" and "refresh_token:" lines in a configuration file.
std::set<std::string> storedTokens(const std::string& config) {
  std::set<std::string> tokens;
  std::istringstream lines(config);
  for (std::string line; std::getline(lines, line);) {
    for (std::string key : {"token: ", "refresh_token: "}) {
      auto at = line.find(key);
      if (at != std::string::npos && line.find_first_not_of(' ') == at) {
        tokens.insert(line.substr(at + key.size()));
      }
    }
  }
  return tokens;
}

// Every regular file under dir except skip, with its content.
std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& dir,
                                                            const std::string& skip) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path() == skip) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files.emplace_back(entry.path().string(), text.str());
  }
  return files;
}

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sim = SimProcess::Start({.address = "127.0.17.20", .password = kPassword});
    ASSERT_TRUE(sim) << sim.error().message();
    sim_ = std::move(*sim);
  }

  // Runs tarn with HOME and TMPDIR of this test and the fullest HTTP trace (headers included),
  // keeps what it printed, and learns the tokens the configuration file holds afterwards.
  // exit_code, when given, is the status the path under test needs (a success stores tokens; a
  // failure must not show them).
  RunResult run(const std::string& label, RunOptions options,
                std::optional<int> exit_code = std::nullopt) {
    options.home = home_.Path();
    options.env.emplace("TMPDIR", tmp_.Path());
    options.env.emplace("TARN_DEBUG", "2");
    RunResult result = RunTarn(options);
    EXPECT_FALSE(result.timed_out) << label;
    if (exit_code) {
      EXPECT_EQ(result.exit_code, *exit_code) << label << ": " << result.err;
    }
    outputs_.push_back({label, result.out + result.err + result.terminal});
    for (const auto& token : storedTokens(home_.ReadFile(kConfigPath))) secrets_.insert(token);
    return result;
  }

  std::unique_ptr<SimProcess> sim_;
  ScratchDir home_;
  ScratchDir tmp_;
  std::set<std::string> secrets_ = {kPassword, kWrongPassword, kManualToken,
                                    kEnvToken, kURLPassword,   kProxyPassword};
  std::vector<std::pair<std::string, std::string>> outputs_;
};

TEST_F(SecretsTest, NoCommandPrintsOrLeavesBehindATokenOrPassword) {
  const std::string host = "127.0.17.20";
  const std::string gateway = sim_->GatewayURL();
  const std::string with_password = "http://admin:" + std::string(kURLPassword) +
                                    "@127.0.17.20:" + std::to_string(sim_->GatewayPort());

  // Logging in: with the password on the command line, typed at the prompt, wrong, and tokens
  // given by hand or through the environment.
  run("wrong password",
      {.args = {"auth", "login", host, "--username", "admin", "--password", kWrongPassword}}, 1);
  run("login",
      {.args = {"auth", "login", host, "--alias", "nas", "--username", "admin", "--password",
                kPassword}},
      0);
  run("prompted password",
      {.args = {"auth", "login", host, "--alias", "typed", "--username", "admin"},
       .terminal_in = true,
       .terminal_err = true,
       .typed = {{"Password: ", std::string(kPassword) + "\n", true}}},
      0);
  run("manual token",
      {.args = {"auth", "login", host, "--alias", "manual", "--token", kManualToken}}, 0);
  run("environment token",
      {.args = {"auth", "login", host, "--alias", "env"}, .env = {{"TARN_TOKEN", kEnvToken}}}, 0);
  run("password in the host",
      {.args = {"auth", "login", with_password, "--alias", "inurl", "--username", "admin",
                "--password", kPassword}},
      0);
  run("password and an empty user name in the host",
      {.args = {"auth", "login",
                "http://:" + std::string(kURLPassword) +
                    "@127.0.17.20:" + std::to_string(sim_->GatewayPort()),
                "--alias", "nouser", "--username", "admin", "--password", kPassword}},
      0);
  ASSERT_GE(secrets_.size(), 8u) << "the logins stored no tokens";

  // Looking at the profiles and their tokens.
  run("switch", {.args = {"auth", "switch", "nas"}});
  for (const char* format : {"table", "json", "yaml"}) {
    run(std::string("list ") + format, {.args = {"auth", "list", "-o", format}});
    run(std::string("status ") + format, {.args = {"auth", "status", "--all", "-o", format}});
  }

  // Device commands with stored, given and environment tokens, in every output format.
  for (const char* format : {"table", "json", "yaml"}) {
    run(std::string("ls ") + format, {.args = {"device", "ls", "-o", format}}, 0);
  }
  auto fresh = sim_->Login();
  ASSERT_TRUE(fresh) << fresh.error().message();
  secrets_.insert(*fresh);
  run("ls --token", {.args = {"device", "ls", "--host", gateway, "--token", *fresh}}, 0);
  // With an active profile, a refused --token is renewed through the profile's refresh token.
  run("refused --token", {.args = {"device", "ls", "--host", gateway, "--token", kManualToken}});
  run("refused TARN_TOKEN",
      {.args = {"device", "health", "--profile", "nas,manual"}, .env = {{"TARN_TOKEN", kEnvToken}}},
      1);
  run("password in --host", {.args = {"device", "ls", "--host", with_password}});
  run("unreachable with password in --host",
      {.args = {"device", "ls", "--host",
                "http://admin:" + std::string(kURLPassword) + "@127.0.17.21:1"}},
      1);
  run("missing device", {.args = {"device", "get", "no-such-device"}}, 1);
  run("password and an empty user name in the profile's host",
      {.args = {"device", "ls", "--profile", "nouser"}}, 0);

  // Proxy settings with a password that curl cannot use, which it quotes whole in its error.
  // Loopback hosts bypass the proxy, so the target is "localhost." (which tarn does not count
  // as loopback); nothing is sent, since the proxy setting fails first.
  const std::string proxy_user = "puser:" + std::string(kProxyPassword) + "@";
  struct ProxyCase {
    std::string variable, proxy, target;
  } proxies[] = {
      {"HTTP_PROXY", "http://" + proxy_user + "127.0.0.1:99999", "http://localhost.:9"},
      {"HTTP_PROXY", "socks9://" + proxy_user + "127.0.0.1:1080", "http://localhost.:9"},
      {"http_proxy", "http://" + proxy_user + "bad host:3128", "http://localhost.:9"},
      {"http_proxy", proxy_user + "127.0.0.1:99999", "http://localhost.:9"},
      {"HTTPS_PROXY", "http://" + proxy_user + "127.0.0.1:99999", "https://localhost.:9"},
  };
  for (const auto& p : proxies) {
    run("proxy " + p.variable + "=" + p.proxy,
        {.args = {"device", "ls", "--host", p.target}, .env = {{p.variable, p.proxy}}}, 1);
  }
  run("proxy at login",
      {.args = {"auth", "login", "localhost.", "--username", "admin", "--password", kPassword},
       .env = {{"HTTP_PROXY", "http://" + proxy_user + "127.0.0.1:99999"}}},
      1);

  // Renewals: before use (expiry in the past), after a 401, and refused.
  ASSERT_TRUE(sim_->ExpireTokens());
  run("renewed after 401", {.args = {"device", "ls", "--profile", "nas,typed"}}, 0);
  home_.WriteFile(
      kConfigPath,
      std::regex_replace(home_.ReadFile(kConfigPath), std::regex("token_expires_at: [^\n]*"),
                         "token_expires_at: 2001-01-01T00:00:00Z"),
      0600);
  run("renewed before use", {.args = {"device", "health"}}, 0);
  ASSERT_TRUE(sim_->ExpireTokens(/*refresh_too=*/true));
  run("renewal refused", {.args = {"device", "ls", "--profile", "typed"}}, 1);

  // Settings through the editor, which leaves its file behind on failure.
  run("fresh login",
      {.args = {"auth", "login", host, "--alias", "nas", "--force", "--username", "admin",
                "--password", kPassword}},
      0);
  const std::string zone = "zone-hdd";
  run("settings get", {.args = {"device", "settings", "get", zone, "-o", "yaml"}});
  run("settings edit kept",
      {.args = {"device", "settings", "edit", zone}, .env = {{"TARNCTL_EDITOR", "false"}}}, 1);
  run("settings edit unchanged",
      {.args = {"device", "settings", "edit", zone}, .env = {{"TARNCTL_EDITOR", "true"}}});

  // Forgetting profiles.
  run("logout", {.args = {"auth", "logout", "manual"}}, 0);
  run("logout active", {.args = {"auth", "logout"}}, 0);

  const std::string config_path = home_.Join(kConfigPath);
  auto files = filesUnder(home_.Path(), config_path);
  auto temporary = filesUnder(tmp_.Path(), "");
  files.insert(files.end(), temporary.begin(), temporary.end());
  EXPECT_FALSE(temporary.empty()) << "the failed edit kept no file to search";
  for (const auto& secret : secrets_) {
    ASSERT_GE(secret.size(), 8u) << secret;
    for (const auto& [label, text] : outputs_) {
      EXPECT_EQ(text.find(secret), std::string::npos) << label << " shows " << secret << ":\n"
                                                      << text;
    }
    for (const auto& [path, text] : files) {
      EXPECT_EQ(text.find(secret), std::string::npos) << path << " holds " << secret;
    }
  }
}

}  // namespace
}  // namespace tarn::testsupport
