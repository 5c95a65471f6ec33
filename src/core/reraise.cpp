#include "core/reraise.h"

#include <cerrno>
#include <csignal>

namespace tarn {

void ReraiseWithDefaultAction(int signo) {
  int saved_errno = errno;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
  // The signal is blocked while its handler runs, so the raise leaves it pending; unblocking it
  // delivers it at once, with the default action, as the first delivery would have been.
  raise(signo);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signo);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  errno = saved_errno;
}

}  // namespace tarn
