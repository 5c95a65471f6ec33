#include "cmd/auth/echo_off.h"

#include <signal.h>

#include <cerrno>

#include "core/reraise.h"

namespace tarn::cmd::auth {

namespace {

// What the signal handler restores. A handler gets nothing but the signal number, so this one
// record is all it can reach; it is written before the handlers are installed and only read
// while they are.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
};
SavedTerminal saved_terminal;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void restoreTerminalAndReraise(int signo) {
  // Only async-signal-safe calls here.
  int saved_errno = errno;
  tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.settings);
  errno = saved_errno;
  ReraiseWithDefaultAction(signo);
}

}  // namespace

EchoOff::EchoOff(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  saved_terminal = {fd_, saved_};
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = &restoreTerminalAndReraise;
    sigemptyset(&handler.sa_mask);
    // The other signals of the set wait while the handler restores the terminal.
    for (int other : kSignals) sigaddset(&handler.sa_mask, other);
    handled_[i] = sigaction(kSignals[i], &handler, nullptr) == 0;
  }
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON;
  active_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
}

EchoOff::~EchoOff() {
  if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (handled_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

}  // namespace tarn::cmd::auth
