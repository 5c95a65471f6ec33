#pragma once

#include <termios.h>

#include <array>
#include <csignal>

namespace tarn::cmd::auth {

// Switches terminal echo off for its lifetime and back to the saved settings afterwards.
//
// While echo is off, an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) would end the process with
// the terminal still silent, and a shell such as dash does not repair it. So for exactly that
// time a handler holds those signals: it puts the saved settings back and raises the signal
// again with its default action, so the process still ends as the signal says. A signal the
// process ignores stays ignored. Installed just before echo goes off and removed right after it
// is back on; only one guard may be active at a time.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Whether echo was switched off (fd is a terminal whose settings could be changed).
  bool Active() const { return active_; }

  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
  std::array<struct sigaction, kSignals.size()> previous_{};
  std::array<bool, kSignals.size()> handled_{};
};

}  // namespace tarn::cmd::auth
