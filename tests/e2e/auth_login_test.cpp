// auth login against fake TarnOS hosts: every way of getting a token, what is stored, what is
// printed where, the alias rules, and that nothing is asked or sent before the identity check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "config/file.h"
#include "core/rfc3339.h"
#include "tests/e2e/auth_fake_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::FakeHost;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Printed to standard output after the Host line when a login stores a profile without a token.
const char kNoToken[] =
    "No token stored. Use --token or --username to authenticate if this host requires it.\n";

// Uses EXPECT rather than ASSERT because it returns a value. Callers ASSERT on the returned
// pointer, which is null when the start failed.
std::unique_ptr<FakeHost> StartHost(testsupport::FakeHostOptions options) {
  auto host = FakeHost::Start(std::move(options));
  EXPECT_TRUE(host) << host.error().message();
  return host ? std::move(*host) : nullptr;
}

// On a load failure it returns an empty File, so the comparisons that follow fail instead of
// reading a missing value.
config::File ReadConfig(const ScratchDir& home) {
  auto file = config::Load(home.Join(".config/tarn/config.yaml"));
  EXPECT_TRUE(file) << file.error().message();
  return file ? *file : config::File{};
}

// One host serves every case, but each case runs in its own scratch home, so the stored profile
// reflects that case alone.
TEST(AuthLoginTest, EveryWayToAToken) {
  auto host = StartHost({.address = "127.0.0.110"});
  ASSERT_TRUE(host);
  const std::string url = host->GatewayURL();
  const std::string checking = "Checking 127.0.0.110:9527 for a TarnOS device...\n";
  const std::string logging_in = "Logging in to " + url + " as admin...\n";
  // The alias "test-nas" comes from the host's default device name "Test NAS". The line after
  // Logged in shows the device name and model in parentheses.
  const std::string logged_in = "Logged in as \"test-nas\" (Test NAS, TN-4)\nHost:  " + url + "\n";
  const Time expiry = Time::FromUnix(FakeHost::kExpiresAt);

  // The rows differ only in how credentials arrive. Every case must end in the same login output
  // and the same device fields in the stored profile.
  struct Case {
    std::string label;
    RunOptions run;
    std::string err;      // standard error (or, with a terminal, the terminal's text)
    std::string token;    // stored access token
    std::string refresh;  // stored refresh token
    std::string username;
    // True when the tokens came from the credential exchange, so the stored expiry is the host's
    // kExpiresAt. A token given by flag or environment keeps the zero time.
    bool exchanged;  // expiry set by the exchange
  } cases[] = {
      {"username and password flags",
       {.args = {"--username", "admin", "--password", "secret"}},
       checking + logging_in,
       FakeHost::kAccessToken,
       FakeHost::kRefreshToken,
       "admin",
       true},
      {"-u with the password piped",
       {.args = {"-u", "admin"}, .stdin_text = "secret\r\n"},
       checking + "Password: " + logging_in,
       FakeHost::kAccessToken,
       FakeHost::kRefreshToken,
       "admin",
       true},
      {"token flag (the password plays no part)",
       {.args = {"--token", "tok-1", "--password", "x"}},
       checking,
       "tok-1",
       "",
       "",
       false},
      {"TARN_TOKEN on a terminal: no prompt",
       {.args = {}, .env = {{"TARN_TOKEN", "env-tok"}}, .terminal_in = true},
       checking,
       "env-tok",
       "",
       "",
       false},
      {"prompts on a terminal, password not echoed",
       {.args = {},
        .terminal_in = true,
        .terminal_err = true,
        .typed = {{"credentials): ", "admin\n"}, {"Password: ", "secret\n", true}}},
       checking + "Username (leave empty to register without credentials): admin\nPassword: \n" +
           logging_in,
       FakeHost::kAccessToken,
       FakeHost::kRefreshToken,
       "admin",
       true},
  };
  // The cases are changed in place: the command and host are put in front of each case's own
  // arguments.
  for (auto& c : cases) {
    ScratchDir home;
    c.run.args.insert(c.run.args.begin(), {"auth", "login", "127.0.0.110"});
    c.run.home = home.Path();
    RunResult r = RunTarn(c.run);
    EXPECT_EQ(r.exit_code, 0) << c.label << "\n" << r.err << r.terminal;
    // With a terminal on standard error, the prompts and typed text land in r.terminal, so that is
    // compared instead of r.err.
    EXPECT_EQ(c.run.terminal_err ? r.terminal : r.err, c.err) << c.label;
    EXPECT_EQ(r.out, logged_in) << c.label;
    // The password must not show up anywhere, on the terminal, on standard error or on standard
    // output. This covers the prompted case, where echo is off.
    EXPECT_THAT(r.terminal + r.err + r.out, Not(HasSubstr("secret"))) << c.label;
    config::File file = ReadConfig(home);
    EXPECT_EQ(file.Current, "test-nas") << c.label;
    const config::Profile& p = file.Profiles["test-nas"];
    EXPECT_EQ(p.Host, url) << c.label;
    EXPECT_EQ(p.Token, c.token) << c.label;
    EXPECT_EQ(p.RefreshToken, c.refresh) << c.label;
    EXPECT_EQ(p.Username, c.username) << c.label;
    // The token cases store no expiry. Only an exchange sets it, from the login answer's
    // expires_at.
    EXPECT_EQ(p.TokenExpiresAt, c.exchanged ? expiry : Time{}) << c.label;
    EXPECT_EQ(p.DeviceName, "Test NAS");
    EXPECT_EQ(p.DeviceModel, "TN-4");
    EXPECT_EQ(p.DeviceHash, "0123456789abcdef");
    EXPECT_FALSE(p.Insecure);
  }
}

// The passwords that reached the host's login endpoint after its first `skip` requests.
std::vector<std::string> passwordsSent(FakeHost& host, size_t skip) {
  std::vector<std::string> sent;
  auto requests = host.Gateway().Requests();
  for (size_t i = skip; i < requests.size(); ++i) {
    const auto& req = requests[i];
    if (req.target != "/v1/users/login") continue;
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    sent.push_back(body.is_object() ? body.value("password", "<none>") : "<not JSON>");
  }
  return sent;
}

// --password-stdin: the first line of standard input, less its line end, is the password, sent
// exactly so (blanks and backslashes kept), with no prompt and no echo.
TEST(AuthLoginTest, PasswordFromStandardInput) {
  // Leading and inner blanks, a backslash and a trailing tab show that the line is taken as it is:
  // no trimming and no escape handling.
  const std::string password = " pa ss\\w0rd\t";
  auto host = StartHost({.address = "127.0.0.146", .password = password});
  ASSERT_TRUE(host);
  const std::string url = host->GatewayURL();
  const std::string checking = "Checking 127.0.0.146:9527 for a TarnOS device...\n";
  struct Case {
    std::string label;
    RunOptions run;
  } cases[] = {
      {"ended by a newline", {.stdin_text = password + "\n"}},
      {"at the end of input without a newline", {.stdin_text = password}},
      {"ended by CRLF", {.stdin_text = password + "\r\n"}},
      {"only the first line", {.stdin_text = password + "\nnot this\n"}},
      {"typed on a terminal: echo off, no prompt",
       {.terminal_in = true, .typed = {{"", password + "\n", true}}}},
  };
  for (auto& c : cases) {
    ScratchDir home;
    // The count is taken before the run so that passwordsSent sees only this case's requests.
    const size_t seen = host->Gateway().Requests().size();
    c.run.args = {"auth", "login", "127.0.0.146", "--username", "admin", "--password-stdin"};
    c.run.home = home.Path();
    RunResult r = RunTarn(c.run);
    EXPECT_EQ(r.exit_code, 0) << c.label << "\n" << r.err;
    EXPECT_EQ(r.err, checking + "Logging in to " + url + " as admin...\n") << c.label;
    EXPECT_EQ(r.out, "Logged in as \"test-nas\" (Test NAS, TN-4)\nHost:  " + url + "\n") << c.label;
    // No prompt is written and nothing is echoed, even in the case with a terminal on input.
    EXPECT_EQ(r.terminal, "") << c.label;
    // Exactly one login request per case, carrying the password byte for byte.
    EXPECT_EQ(passwordsSent(*host, seen), std::vector<std::string>{password}) << c.label;
    EXPECT_EQ(ReadConfig(home).Profiles["test-nas"].Token, FakeHost::kAccessToken) << c.label;
  }
}

// Every refusal exits 1 with nothing on standard output and no configuration file written.
// Conflicting flags are refused before the identity check, since their errors lack the Checking
// line.
TEST(AuthLoginTest, PasswordFromStandardInputRefused) {
  auto host = StartHost({.address = "127.0.0.147"});
  ASSERT_TRUE(host);
  const std::string checking = "Checking 127.0.0.147:9527 for a TarnOS device...\n";
  const std::string empty = "Error: --password-stdin: the password on standard input is empty\n";
  struct Case {
    std::string label;
    std::vector<std::string> args;  // after the host
    std::string stdin_text;
    std::string err;
    // Empty for every refusal except the wrong password, which is the only case that reaches the
    // login endpoint.
    std::vector<std::string> sent;  // passwords that reached the host
  } cases[] = {
      {"no input", {"-u", "admin", "--password-stdin"}, "", checking + empty, {}},
      {"an empty line", {"-u", "admin", "--password-stdin"}, "\n", checking + empty, {}},
      {"an empty CRLF line", {"-u", "admin", "--password-stdin"}, "\r\n", checking + empty, {}},
      {"with --password",
       {"-u", "admin", "--password", "secret", "--password-stdin"},
       "secret\n",
       "Error: use either --password or --password-stdin, not both\n",
       {}},
      {"with an empty --password",
       {"-u", "admin", "--password=", "--password-stdin"},
       "secret\n",
       "Error: use either --password or --password-stdin, not both\n",
       {}},
      {"with --token",
       {"--token", "tok", "--password-stdin"},
       "secret\n",
       "Error: use either --token or --password-stdin, not both\n",
       {}},
      {"without --username",
       {"--password-stdin"},
       "secret\n",
       "Error: --password-stdin needs --username: the username cannot be asked for on standard "
       "input, which carries the password\n",
       {}},
      {"a wrong password",
       {"-u", "admin", "--password-stdin"},
       "nope\n",
       checking + "Logging in to " + host->GatewayURL() +
           " as admin...\nError: login failed: invalid credentials\n",
       {"nope"}},
  };
  for (auto& c : cases) {
    ScratchDir home;
    const size_t seen = host->Gateway().Requests().size();
    std::vector<std::string> args = {"auth", "login", "127.0.0.147"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Without terminal options, standard input is a pipe, which is what --password-stdin reads.
    RunResult r = RunTarn({.args = args, .home = home.Path(), .stdin_text = c.stdin_text});
    EXPECT_EQ(r.exit_code, 1) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_EQ(r.err, c.err) << c.label;
    // Neither the piped password nor the wrong one may be repeated in an error.
    EXPECT_THAT(r.err, Not(HasSubstr("secret"))) << c.label;
    EXPECT_THAT(r.err, Not(HasSubstr("nope"))) << c.label;
    EXPECT_EQ(passwordsSent(*host, seen), c.sent) << c.label;
    // A refused login leaves the scratch home without a configuration file.
    EXPECT_FALSE(home.Exists(".config/tarn/config.yaml")) << c.label;
  }
}

// With no credentials, the login stores a profile without a token. It still needs the identity
// document for the alias and device fields.
TEST(AuthLoginTest, RegistersWithoutAToken) {
  auto host = StartHost({.address = "127.0.0.111"});
  ASSERT_TRUE(host);
  struct Case {
    std::string label;
    RunOptions run;
  } cases[] = {
      {"a script: no terminal, no prompt", {}},
      {"Enter at the username prompt", {.terminal_in = true, .typed = {{"credentials): ", "\n"}}}},
  };
  for (auto& c : cases) {
    ScratchDir home;
    c.run.args = {"auth", "login", "127.0.0.111", "--insecure"};
    c.run.home = home.Path();
    RunResult r = RunTarn(c.run);
    EXPECT_EQ(r.exit_code, 0) << c.label << r.err;
    EXPECT_EQ(r.out, "Logged in as \"test-nas\" (Test NAS, TN-4)\nHost:  " + host->GatewayURL() +
                         "\n" + kNoToken)
        << c.label;
    config::File file = ReadConfig(home);
    EXPECT_EQ(file.Profiles["test-nas"].Token, "") << c.label;
    // --insecure is stored with the profile even though no exchange took place.
    EXPECT_TRUE(file.Profiles["test-nas"].Insecure) << c.label;
  }
  // The gateway is never contacted when no credentials are given. Only the identity server is
  // asked.
  EXPECT_TRUE(host->Gateway().Requests().empty()) << "no credentials were exchanged";
}

// A second host, whose 401 has an empty body, shows the error built from the status text alone.
TEST(AuthLoginTest, Failures) {
  auto host = StartHost({.address = "127.0.0.112"});
  ASSERT_TRUE(host);
  auto bare = StartHost({.address = "127.0.0.113", .reject_body = ""});
  ASSERT_TRUE(bare);
  struct Case {
    std::string label;
    RunOptions run;
    // Only the tail of standard error is checked, since some cases print the Checking and Logging
    // in lines first.
    std::string error;  // the last line of standard error
  } cases[] = {
      {"both token and username",
       {.args = {"127.0.0.112", "--token", "t", "-u", "admin"}},
       "Error: use either --token or --username/--password, not both\n"},
      {"wrong password, with a message",
       {.args = {"127.0.0.112", "-u", "admin", "--password", "nope"}},
       "Error: login failed: invalid credentials\n"},
      {"wrong password, empty 401",
       {.args = {"127.0.0.113", "-u", "admin", "--password", "nope"}},
       "Error: login failed: login failed: 401 Unauthorized\n"},
      {"piped password without a newline",
       {.args = {"127.0.0.112", "-u", "admin"}, .stdin_text = "secret"},
       "Error: reading password: EOF\n"},
      {"invalid host", {.args = {"bad host"}}, "Error: invalid host \"http://bad host\"\n"},
      {"wrong argument count", {.args = {}}, "Error: accepts 1 arg(s), received 0\n"},
  };
  // Each case gets only the command prepended, because the host address is part of its own
  // arguments.
  for (auto& c : cases) {
    ScratchDir home;
    c.run.args.insert(c.run.args.begin(), {"auth", "login"});
    c.run.home = home.Path();
    RunResult r = RunTarn(c.run);
    EXPECT_EQ(r.exit_code, 1) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    // Checked first because the subtraction on the next line would wrap around for a shorter
    // standard error, making substr throw.
    ASSERT_GE(r.err.size(), c.error.size()) << c.label << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.error.size()), c.error) << c.label;
    // The wrong password given by flag must not appear in any error line.
    EXPECT_THAT(r.err, Not(HasSubstr("nope"))) << c.label;
    EXPECT_FALSE(home.Exists(".config/tarn/config.yaml")) << c.label;
  }
}

// No TarnOS device at the address: no prompt is shown and nothing is sent, even to a
// terminal user who would answer.
TEST(AuthLoginTest, NoIdentityNoPromptAndNoCredentials) {
  // No host was started at this address, so the identity request gets no answer. The scripted
  // answer to a Username prompt would be typed only if one appeared.
  ScratchDir home;
  RunResult r = RunTarn({.args = {"auth", "login", "127.0.0.114"},
                         .home = home.Path(),
                         .terminal_in = true,
                         .typed = {{"Username", "admin\n"}}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith(
                         "Checking 127.0.0.114:9527 for a TarnOS device...\nError: no response "
                         "from http://127.0.0.114:9527/"));
  EXPECT_THAT(r.err,
              ::testing::EndsWith("\nis this address a TarnOS device on the same network?\n"));
  // The scripted answer was never needed: no prompt text reached standard error.
  EXPECT_THAT(r.err, Not(HasSubstr("Username")));
  EXPECT_FALSE(home.Exists(".config/tarn/config.yaml"));
}

// Two hosts with the same device name show how aliases are chosen and when an existing one may be
// overwritten. All logins share one home.
TEST(AuthLoginTest, AliasRules) {
  auto first = StartHost({.address = "127.0.0.115", .device_name = "Living Room NAS"});
  auto second = StartHost({.address = "127.0.0.116", .device_name = "Living Room NAS"});
  ASSERT_TRUE(first && second);
  ScratchDir home;
  auto login = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"auth", "login"});
    return RunTarn({.args = args, .home = home.Path()});
  };
  EXPECT_EQ(login({"127.0.0.115"}).exit_code, 0);
  // Logging in again to the same host reuses its alias and overwrites the profile, here with token
  // t2, without --force.
  EXPECT_EQ(login({"127.0.0.115", "--token", "t2"}).exit_code, 0);
  RunResult r = login({"127.0.0.116"});
  // The derived alias is taken by another host, so the second host gets the next free numbered
  // alias.
  EXPECT_THAT(r.out, ::testing::StartsWith("Logged in as \"living-room-nas-2\""));
  config::File file = ReadConfig(home);
  ASSERT_EQ(file.Profiles.size(), 2u);
  EXPECT_EQ(file.Profiles["living-room-nas"].Token, "t2") << "the same host is overwritten";
  EXPECT_EQ(file.Profiles["living-room-nas-2"].Host, second->GatewayURL());
  // Each successful login makes its profile the current one.
  EXPECT_EQ(file.Current, "living-room-nas-2");

  // An explicit alias of another host needs --force; of the same host it does not.
  r = login({"127.0.0.116", "--alias", "living-room-nas"});
  // Naming the first host's alias for the second host without --force exits 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("Error: profile \"living-room-nas\" already points to " +
                               first->GatewayURL() + "; pass --force to overwrite\n"));
  // The refused login leaves the file equal, field by field, to what it was before.
  EXPECT_EQ(ReadConfig(home), file) << "a refused login changes nothing";
  // The explicit alias already points to this same host, so no --force is needed.
  EXPECT_EQ(login({"127.0.0.115", "--alias", "living-room-nas", "--token", "t3"}).exit_code, 0);
  // --force moves the alias to the second host. The token ends up empty because this login gave no
  // credentials and the old profile is not merged in.
  r = login({"127.0.0.116", "--alias", "living-room-nas", "--force"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  file = ReadConfig(home);
  EXPECT_EQ(file.Profiles["living-room-nas"].Host, second->GatewayURL());
  EXPECT_EQ(file.Profiles["living-room-nas"].Token, "");
  EXPECT_EQ(file.Current, "living-room-nas");
}

// An alias that --profile, "auth switch" or a host-group selector could not name again is
// refused before the host is asked anything; aliases already in the file keep working.
TEST(AuthLoginTest, AliasesThatCannotBeNamedAgainAreRefusedFirst) {
  auto host = StartHost({.address = "127.0.0.117"});
  ASSERT_TRUE(host);
  const std::string comma =
      "an alias cannot contain a comma (--profile separates aliases with commas)";
  const std::string blank = "an alias cannot be empty or blank";
  const std::string white =
      "an alias cannot start or end with white space (--profile trims it from each alias)";
  // Each rejected alias breaks one rule that would stop --profile, auth switch or a host-group
  // selector from naming it again. The error shows control and non-UTF-8 bytes escaped.
  struct Case {
    std::string alias;
    std::string error;  // standard error
  } cases[] = {
      {"p,q", "Error: invalid alias \"p,q\": " + comma + "\n"},
      {",", "Error: invalid alias \",\": " + comma + "\n"},
      {"-dash",
       "Error: invalid alias \"-dash\": an alias cannot start with \"-\" (it would be read as an "
       "option)\n"},
      {"@lab",
       "Error: invalid alias \"@lab\": an alias cannot start with \"@\" (reserved for host "
       "groups, @<group>)\n"},
      {" ", "Error: invalid alias \" \": " + blank + "\n"},
      {"\t\n", "Error: invalid alias \"\\t\\n\": " + blank + "\n"},
      {"\u3000", "Error: invalid alias \"\u3000\": " + blank + "\n"},
      {" nas", "Error: invalid alias \" nas\": " + white + "\n"},
      {"nas\t", "Error: invalid alias \"nas\\t\": " + white + "\n"},
      {"nas\u00a0", "Error: invalid alias \"nas\u00a0\": " + white + "\n"},
      {"nas\xff", "Error: invalid alias \"nas\\xff\": an alias must be valid UTF-8\n"},
  };
  // Every case passes valid credentials, so the only reason for refusal is the alias.
  for (const auto& c : cases) {
    ScratchDir home;
    RunResult r = RunTarn({.args = {"auth", "login", "127.0.0.117", "--alias", c.alias, "-u",
                                    "admin", "--password", "secret"},
                           .home = home.Path()});
    EXPECT_EQ(r.exit_code, 1) << c.alias;
    EXPECT_EQ(r.out, "") << c.alias;
    EXPECT_EQ(r.err, c.error) << c.alias;
    EXPECT_FALSE(home.Exists(".config/tarn/config.yaml")) << c.alias;
  }
  // Both hosts' request logs are empty, so the alias check runs before the identity probe and
  // before any credential is sent.
  EXPECT_TRUE(host->Identity().Requests().empty()) << "the identity was probed";
  EXPECT_TRUE(host->Gateway().Requests().empty()) << "credentials were sent";

  // Inner blanks, dashes and at signs, "all" and "local" name themselves.
  ScratchDir home;
  // All five aliases are stored in one home, and each must then resolve through --profile. The
  // health command may fail for other reasons, so only the lookup error is excluded.
  for (const std::string alias : {"all", "local", "my nas", "a-@b", "2026-12-15"}) {
    RunResult r = RunTarn(
        {.args = {"auth", "login", "127.0.0.117", "--alias", alias, "--token", "t", "--force"},
         .home = home.Path()});
    EXPECT_EQ(r.exit_code, 0) << alias << ": " << r.err;
    r = RunTarn(
        {.args = {"device", "health", "--profile", alias, "-o", "json"}, .home = home.Path()});
    EXPECT_THAT(r.err, Not(HasSubstr("no such profile"))) << alias;
  }
  // One profile per alias, so none of them overwrote another.
  EXPECT_EQ(ReadConfig(home).Profiles.size(), 5u);

  // Profiles written by hand (or by an older tarn) under such aliases are still listed and
  // switched to.
  home.WriteFile(".config/tarn/config.yaml",
                 "current: p,q\nprofiles:\n    p,q:\n        host: http://127.0.0.117\n    "
                 "'-dash':\n        host: http://127.0.0.118\n",
                 0600);
  // Aliases that a new login would refuse are still listed when they are already in the file.
  RunResult r = RunTarn({.args = {"auth", "list"}, .home = home.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("p,q"));
  EXPECT_THAT(r.out, HasSubstr("-dash"));
  // "--" ends option parsing, so "-dash" is read as the alias and not as a flag.
  r = RunTarn({.args = {"auth", "switch", "--", "-dash"}, .home = home.Path()});
  EXPECT_EQ(r.out, "Switched to \"-dash\" (http://127.0.0.118)\n") << r.err;
  EXPECT_EQ(ReadConfig(home).Current, "-dash");
}

// An interrupt while the password is typed with echo off ends tarn as the interrupt says and
// leaves the terminal echoing again (dash, unlike bash, does not repair it).
TEST(AuthLoginTest, InterruptAtThePasswordPromptRestoresEcho) {
  // On a terminal, the typed interrupt character raises SIGINT while the password prompt has echo
  // turned off.
  auto host = StartHost({.address = "127.0.0.118"});
  ASSERT_TRUE(host);
  ScratchDir home;
  RunResult r = RunTarn({.args = {"auth", "login", "127.0.0.118", "-u", "admin"},
                         .home = home.Path(),
                         .terminal_in = true,
                         .terminal_err = true,
                         .typed = {{"Password: ", "sec\x03", true}}});
  // tarn must end on the signal itself rather than hang until the runner's time-out.
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGINT) << r.terminal;
  ASSERT_TRUE(r.terminal_echo.has_value());
  // After tarn is killed, the runner reads the terminal's echo flag. It must be on again.
  EXPECT_TRUE(*r.terminal_echo) << "the terminal was left without echo";
  EXPECT_THAT(r.terminal, Not(HasSubstr("sec")));
  // The interrupt came before Enter, so no login request was made and nothing was stored.
  EXPECT_TRUE(host->Gateway().Requests().empty());
  EXPECT_FALSE(home.Exists(".config/tarn/config.yaml"));
}

// Aliases that a YAML reader would take for dates, booleans, numbers or null are written to
// the configuration file as quoted texts, as keys and as "current", so that tarn and any other
// YAML 1.1 or 1.2 reader (PyYAML, when the machine has it) read them back as the same text.
TEST(AuthLoginTest, AliasesThatLookLikeOtherTypesStayTexts) {
  // Each alias below would load as a non-text scalar in some YAML reader if written unquoted.
  auto host = StartHost({.address = "127.0.0.119"});
  ASSERT_TRUE(host);
  ScratchDir home;
  const std::vector<std::string> aliases = {"2026-12-15", "yes",  "no",  "on", "off",
                                            "y",          "n",    "Off", "~",  "null",
                                            "1.5",        "0x1f", "010", "1e3"};
  for (const auto& alias : aliases) {
    // All logins share one home, so every alias gets its own profile and the last one, "1e3",
    // becomes current.
    RunResult r = RunTarn({.args = {"auth", "login", "127.0.0.119", "--alias", alias, "-u", "admin",
                                    "--password", "secret"},
                           .home = home.Path()});
    ASSERT_EQ(r.exit_code, 0) << alias << ": " << r.err;
  }
  const std::string text = home.ReadFile(".config/tarn/config.yaml");
  EXPECT_THAT(text, ::testing::StartsWith("current: \"1e3\"\n"));
  for (const auto& alias : aliases) {
    // Each alias must appear as a double-quoted key at the profiles' indentation, followed
    // directly by its host field.
    EXPECT_THAT(text, HasSubstr("\n    \"" + alias + "\":\n        host: ")) << text;
  }
  // The expiry from the exchange is written as an RFC 3339 timestamp, not as Unix seconds.
  EXPECT_THAT(text, HasSubstr("        token_expires_at: 2100-01-01T00:00:00Z\n"));
  config::File file = ReadConfig(home);
  EXPECT_EQ(file.Current, "1e3");
  EXPECT_EQ(file.Profiles.size(), aliases.size());
  for (const auto& alias : aliases) EXPECT_TRUE(file.Profiles.contains(alias)) << alias;
  // Switching rewrites the file, and the new current value must stay quoted.
  RunResult r = RunTarn({.args = {"auth", "switch", "2026-12-15"}, .home = home.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(home.ReadFile(".config/tarn/config.yaml"),
              ::testing::StartsWith("current: \"2026-12-15\"\n"));

  // The skip comes only after tarn's own checks have run, so a machine without PyYAML still tests
  // them.
  if (testsupport::RunProgram("python3", {.args = {"-c", "import yaml"}}).exit_code != 0) {
    GTEST_SKIP() << "python3 with PyYAML is not installed";
  }
  // With safe_load, any alias that loaded as a boolean, number, date or None would print without
  // quotes, for example True instead of 'yes'. That would fail the comparison.
  const char* script =
      "import sys, yaml\n"
      "doc = yaml.safe_load(open(sys.argv[1]))\n"
      "keys = list(doc['profiles'])\n"
      "print(repr(doc['current']))\n"
      "print(sorted(repr(k) for k in keys))\n";
  std::vector<std::string> want;
  for (const auto& alias : aliases) want.push_back("'" + alias + "'");
  // Both sides sort the quoted forms, so the order matches Python's sorted over repr(k).
  std::sort(want.begin(), want.end());
  std::string listed = "[";
  // Builds the repr of a Python list of texts. For example, the items 'a' and 'b' give ["'a'",
  // "'b'"]: the first element has no leading comma, since listed is still just "[" at that point.
  for (const auto& item : want) listed += (listed.size() > 1 ? ", \"" : "\"") + item + "\"";
  listed += "]";
  r = testsupport::RunProgram("python3",
                              {.args = {"-c", script, home.Join(".config/tarn/config.yaml")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The first printed line is the current alias, which the switch set above. The second is every
  // key as a text.
  EXPECT_EQ(r.out, "'2026-12-15'\n" + listed + "\n");
}

}  // namespace
}  // namespace tarn
