#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace tarn::cmd::device {

// While "device cmd --wait" follows operations, an interrupt ends the process as it always has,
// and the operations go on running on their hosts. So for exactly that time a handler holds
// SIGINT, SIGTERM and SIGHUP: it writes to standard error (file descriptor 2; a handler can reach
// nothing else) how to follow each operation that has not ended yet, then raises the signal
// again with its default action, so the process still ends as the signal says. A signal the
// process ignores stays ignored. Only one guard may be active at a time.
class ResumeHint {
 public:
  // commands[i]: the command that follows operation i again, or "" for none (a failed
  // submission, an operation already over).
  explicit ResumeHint(std::vector<std::string> commands);
  ~ResumeHint();
  ResumeHint(const ResumeHint&) = delete;
  ResumeHint& operator=(const ResumeHint&) = delete;

  // Operation i has ended (or its wait has): it is no longer listed. Safe from any thread.
  void Ended(size_t i);

  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

  struct State;

 private:
  std::unique_ptr<State> state_;
  struct sigaction previous_[std::size(kSignals)]{};
  bool handled_[std::size(kSignals)]{};
};

// "tarn device op wait <id> --profile <alias>" (without --profile for no alias), the alias
// quoted for a POSIX shell when it needs to be.
std::string ResumeCommand(const std::string& operation_id, const std::string& alias);

}  // namespace tarn::cmd::device
