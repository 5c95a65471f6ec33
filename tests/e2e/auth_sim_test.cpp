// The auth commands against tarn-sim: a real login, then the status of the stored token before
// and after the host expired it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using testsupport::RunResult;
using testsupport::RunTarn;

// Starts tarn-sim on its own loopback address with a known password and logs in through a
// simulated terminal that types the password at the prompt. It then runs auth status twice on the
// same home, once with the fresh token and once after the sim has expired its tokens.
TEST(AuthSimTest, LoginThenStatusBeforeAndAfterExpiry) {
  auto sim = testsupport::SimProcess::Start({.address = "127.0.0.130", .password = "pw-9x"});
  ASSERT_TRUE(sim) << sim.error().message();
  testsupport::ScratchDir home;
  RunResult r = RunTarn({.args = {"auth", "login", "127.0.0.130", "-u", "admin"},
                         .home = home.Path(),
                         .terminal_in = true,
                         .typed = {{"Password: ", "pw-9x\n", true}}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Host:  " + (*sim)->GatewayURL() + "\n"));
  // The typed password must appear in none of stdout, stderr or the terminal transcript.
  EXPECT_EQ((r.out + r.err + r.terminal).find("pw-9x"), std::string::npos);

  r = RunTarn({.args = {"auth", "status"}, .home = home.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\nToken:   valid\nUser:    admin\nStatus:  reachable ("));

  ASSERT_TRUE((*sim)->ExpireTokens());
  r = RunTarn({.args = {"auth", "status"}, .home = home.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // A refused token still exits 0; the state is reported only in the text.
  EXPECT_THAT(r.out, HasSubstr("\nToken:   invalid (401 Unauthorized)\n"));
}

}  // namespace
}  // namespace tarn
