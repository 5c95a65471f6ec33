// The end-to-end runner itself: terminals, input, users and time limits must work, or every
// test built on it proves less than it claims.
#include "tests/support/tarn_runner.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace tarn::testsupport {
namespace {

// Runs a script through /bin/sh -c with the given options; any args already set in o are replaced.
RunResult sh(const std::string& script, RunOptions o = {}) {
  o.args = {"-c", script};
  return RunProgram("/bin/sh", o);
}

// The probe tests file descriptors 0, 1 and 2 with test -t. When terminal_in and terminal_out are
// set, stdin and stdout are the terminal, so the output lands in terminal rather than out, while
// stderr stays a pipe.
TEST(TarnRunnerTest, PipesByDefaultAndATerminalOnRequest) {
  const char* probe = "for fd in 0 1 2; do if [ -t $fd ]; then echo tty; else echo pipe; fi; done";
  EXPECT_EQ(sh(probe).out, "pipe\npipe\npipe\n");
  RunResult t = sh(probe, {.terminal_in = true, .terminal_out = true});
  EXPECT_EQ(t.out, "");
  EXPECT_EQ(t.terminal, "tty\ntty\npipe\n");
}

// stdin_text is fed through a pipe. In the second run, each typed entry answers a prompt once it
// appears. Because stty -echo hides the answer, the secret never shows up in the terminal capture
// while it still reaches read.
TEST(TarnRunnerTest, FeedsStdinAndTypesOnTheTerminal) {
  EXPECT_EQ(sh("cat", {.stdin_text = "a\nb\n"}).out, "a\nb\n");
  RunResult r = sh("printf 'Password: ' >&2; stty -echo; read p; stty echo; echo \"got $p\"",
                   {.terminal_in = true, .typed = {{"Password: ", "secret\n", true}}});
  EXPECT_EQ(r.err, "Password: ");
  EXPECT_EQ(r.out, "got secret\n");
  EXPECT_EQ(r.terminal.find("secret"), std::string::npos) << r.terminal;
}

// HOME is a scratch directory whose path contains "/tarn-home-". TARN_HOST is not passed through
// from the test's environment, and env adds variables.
TEST(TarnRunnerTest, CleanEnvironmentWithScratchHome) {
  RunResult r = sh("echo \"$HOME|${TARN_HOST-unset}|$EXTRA\"", {.env = {{"EXTRA", "x"}}});
  EXPECT_NE(r.out.find("/tarn-home-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|unset|x\n"), std::string::npos) << r.out;
}

TEST(TarnRunnerTest, RunsAsAnotherUser) {
  // The child runs with the given uid and gid and can still write to its scratch HOME.
  RunResult r = sh("id -u; touch \"$HOME/f\" && echo writable", {.uid = 65534, .gid = 65534});
  EXPECT_EQ(r.out, "65534\nwritable\n") << r.err;
}

// A run that exceeds its timeout is killed with SIGKILL and marked timed_out. An ordinary exit
// status passes through as exit_code.
TEST(TarnRunnerTest, KillsARunPastItsTimeLimit) {
  RunResult r = sh("sleep 30", {.timeout = std::chrono::milliseconds(200)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_EQ(sh("exit 3").exit_code, 3);
}

}  // namespace
}  // namespace tarn::testsupport
