#include "cmd/auth/echo_off.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn::cmd::auth {
namespace {

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  bool Echo() const {
    termios tio{};
    EXPECT_EQ(tcgetattr(slave, &tio), 0);
    return (tio.c_lflag & ECHO) != 0;
  }
};

void (*handlerOf(int signo))(int) {
  struct sigaction current {};
  sigaction(signo, nullptr, &current);
  return current.sa_handler;
}

// A signal that arrives while echo is off puts the terminal back and still ends the process
// with that signal.
TEST(EchoOff, ASignalRestoresTheTerminalAndStillEndsTheProcess) {
  for (int signo : EchoOff::kSignals) {
    Pty pty;
    ASSERT_TRUE(pty.Echo());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // No core file for SIGQUIT; and a signal the test runner ignores would be left alone.
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      signal(signo, SIG_DFL);
      EchoOff quiet(pty.slave);
      if (!quiet.Active() || pty.Echo()) _exit(2);
      raise(signo);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signo) << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_TRUE(pty.Echo()) << strsignal(signo);
  }
}

// The handlers are there only while echo is off, and an ignored signal stays ignored.
TEST(EchoOff, HandlersLastAsLongAsTheGuard) {
  Pty pty;
  void (*before)(int) = handlerOf(SIGINT);
  void (*hangup)(int) = signal(SIGHUP, SIG_IGN);
  {
    EchoOff quiet(pty.slave);
    ASSERT_TRUE(quiet.Active());
    EXPECT_FALSE(pty.Echo());
    EXPECT_NE(handlerOf(SIGINT), before);
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  }
  EXPECT_TRUE(pty.Echo());
  EXPECT_EQ(handlerOf(SIGINT), before);
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  signal(SIGHUP, hangup);

  // Not a terminal: nothing is changed.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    EchoOff quiet(fds[0]);
    EXPECT_FALSE(quiet.Active());
    EXPECT_EQ(handlerOf(SIGINT), before);
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace tarn::cmd::auth
