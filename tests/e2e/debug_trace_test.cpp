// --debug and TARN_DEBUG against tarn-sim: every exchange of a login, a listing, a token
// renewal and a token check is traced on standard error, standard output stays as it is, and
// no password or token shows anywhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "config/file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::RunResult;
using testsupport::RunTarn;

constexpr const char* kPassword = "pw-Tr4ce-7";

// The trace with its timings, which vary from run to run, replaced by T.
std::string normalized(const std::string& err) {
  static const std::regex elapsed(R"(\(\d+\.\d+m?s)");
  return std::regex_replace(err, elapsed, "(T");
}

class DebugTraceTest : public ::testing::Test {
 protected:
  RunResult Tarn(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    RunResult r = RunTarn({.args = std::move(args), .env = std::move(env), .home = home_.Path()});
    everything_ += r.out + r.err + r.terminal;
    return r;
  }
  // Every token the configuration file holds now; all of them are secrets.
  void RememberTokens() {
    auto file = config::Load(home_.Join(".config/tarn/config.yaml"));
    ASSERT_TRUE(file) << file.error().message();
    for (const auto& [alias, p] : file->Profiles) {
      if (!p.Token.empty()) secrets_.push_back(p.Token);
      if (!p.RefreshToken.empty()) secrets_.push_back(p.RefreshToken);
    }
  }

  testsupport::ScratchDir home_;
  std::string everything_;
  std::vector<std::string> secrets_{kPassword};
};

TEST_F(DebugTraceTest, EveryExchangeTracedAndNoSecretShown) {
  auto sim = testsupport::SimProcess::Start({.address = "127.0.18.30", .password = kPassword});
  ASSERT_TRUE(sim) << sim.error().message();
  const std::string gateway = (*sim)->GatewayURL();

  RunResult login = RunTarn({.args = {"auth", "login", "127.0.18.30", "-u", "admin", "--debug=2"},
                             .home = home_.Path(),
                             .terminal_in = true,
                             .typed = {{"Password: ", std::string(kPassword) + "\n", true}}});
  everything_ += login.out + login.err + login.terminal;
  ASSERT_EQ(login.exit_code, 0) << login.err;
  EXPECT_THAT(login.out, Not(HasSubstr("debug:")));
  EXPECT_THAT(normalized(login.err),
              HasSubstr("debug: GET http://127.0.18.30:9527/ -> 200 OK (T, "));
  EXPECT_THAT(normalized(login.err), HasSubstr("debug: POST " + gateway + "/v1/users/login ("));
  RememberTokens();

  const std::string devices = gateway + "/v1/device_management/devices";
  RunResult plain = Tarn({"device", "ls"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  RunResult traced = Tarn({"device", "ls", "--debug=2"});
  EXPECT_EQ(traced.exit_code, 0);
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_THAT(normalized(traced.err), HasSubstr("debug: GET " + devices + " -> 200 OK (T, "));
  EXPECT_THAT(traced.err, HasSubstr("\ndebug:   > Authorization: xxxxx\n"));
  EXPECT_THAT(traced.err, HasSubstr("\ndebug:   < Content-Type: application/json\n"));

  // An expired token: the 401, the renewal and the repeated request, traced from the
  // environment at the lower level (no headers).
  ASSERT_TRUE((*sim)->ExpireTokens());
  RunResult renewed = Tarn({"device", "ls"}, {{"TARN_DEBUG", "1"}});
  EXPECT_EQ(renewed.exit_code, 0) << renewed.err;
  EXPECT_EQ(renewed.out, plain.out);
  std::string trace = normalized(renewed.err);
  EXPECT_THAT(trace, HasSubstr("debug: GET " + devices + " -> 401 Unauthorized (T, "));
  EXPECT_THAT(trace, HasSubstr("\ndebug: POST " + gateway + "/v1/users/refresh ("));
  EXPECT_THAT(trace, HasSubstr(" -> 200 OK (T, "));
  EXPECT_THAT(trace, Not(HasSubstr("Authorization")));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
  RememberTokens();

  RunResult status = Tarn({"auth", "status", "--debug=2"});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_THAT(status.err, HasSubstr(" " + gateway + "/v1/users/current -> 200 OK"));
  EXPECT_THAT(status.err, HasSubstr("debug:   > Authorization: xxxxx\n"));

  // --debug=0 overrides the environment.
  RunResult quiet = Tarn({"device", "ls", "--debug=0"}, {{"TARN_DEBUG", "2"}});
  EXPECT_EQ(quiet.err, "");

  ASSERT_GE(secrets_.size(), 5u);
  for (const auto& secret : secrets_) {
    EXPECT_THAT(everything_, Not(HasSubstr(secret))) << secret;
  }
  // Nothing else was written where a secret could linger: the configuration file is the only
  // file under HOME.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.Path())) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{home_.Join(".config/tarn/config.yaml")});
}

}  // namespace
}  // namespace tarn
