/*
 * Prints resume commands when a wait is ended by a signal. The ResumeHint constructor prepares one
 * line per operation and publishes its State through the global resume_state. It then installs
 * writeResumeHintAndReraise for each signal in kSignals that is not ignored. Ended marks an
 * operation done so its line is skipped, and the destructor restores the previous handlers before
 * clearing the pointer. The handler writes with raw write calls and then re-raises the signal with
 * its default action.
 */
#include "cmd/device/cmd/resume_hint.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "core/reraise.h"

namespace tarn::cmd::device {

struct ResumeHint::State {
  std::vector<std::string> lines;  // "  <command>\n", or "" for none
  // There is one flag per line; flags are atomic because worker tasks set them while the handler
  // may read them.
  std::unique_ptr<std::atomic<bool>[]> ended;
};

namespace {

constexpr std::string_view kResumeHeader =
    "\nInterrupted; the operations go on running on their hosts. Follow them again with:\n";

// What the handler reads. A handler gets nothing but the signal number, so this one pointer is
// all it can reach; it is set before the handlers are installed and cleared after they are
// removed.
std::atomic<const ResumeHint::State*> resume_state{nullptr};  // NOLINT

// write may be partial or interrupted; the loop retries on EINTR and gives up on any other error
// or on zero bytes written.
void writeAll(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void writeResumeHintAndReraise(int signo) {
  // Only async-signal-safe calls here.
  int saved_errno = errno;
  if (const auto* state = resume_state.load()) {
    bool header = false;
    for (size_t i = 0; i < state->lines.size(); ++i) {
      // The header is written only when at least one line remains, so nothing is printed once
      // every operation has ended.
      if (state->lines[i].empty() || state->ended[i].load()) continue;
      if (!header) writeAll(kResumeHeader);
      header = true;
      writeAll(state->lines[i]);
    }
  }
  errno = saved_errno;
  ReraiseWithDefaultAction(signo);
}

// An alias made only of letters, digits and the listed punctuation is emitted bare; anything else,
// including an empty alias, is quoted by ResumeCommand.
bool plainShellWord(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-_.:/@%+=,").find(c) != std::string_view::npos;
    if (!safe) return false;
  }
  return true;
}

}  // namespace

ResumeHint::ResumeHint(std::vector<std::string> commands) : state_(std::make_unique<State>()) {
  state_->ended = std::make_unique<std::atomic<bool>[]>(commands.size());
  for (auto& command : commands) {
    state_->lines.push_back(command.empty() ? "" : "  " + command + "\n");
  }
  // The pointer is published before any handler is installed, so a handler never runs without its
  // state.
  resume_state.store(state_.get());
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
    // A signal the process ignores stays ignored, so installing the hint never makes that signal
    // fatal.
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = &writeResumeHintAndReraise;
    sigemptyset(&handler.sa_mask);
    // The other signals of the set wait while the handler writes.
    for (int other : kSignals) sigaddset(&handler.sa_mask, other);
    // handled_ records success so that the destructor restores only the handlers it actually
    // replaced.
    handled_[i] = sigaction(kSignals[i], &handler, nullptr) == 0;
  }
}

ResumeHint::~ResumeHint() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (handled_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  // The pointer is cleared only after the handlers are restored, mirroring the constructor's
  // order.
  resume_state.store(nullptr);
}

void ResumeHint::Ended(size_t i) {
  // An index outside the lines is ignored.
  if (i < state_->lines.size()) state_->ended[i].store(true);
}

std::string ResumeCommand(const std::string& operation_id, const std::string& alias) {
  std::string command = "tarn device op wait " + operation_id;
  // An empty alias adds no --profile option.
  if (alias.empty()) return command;
  if (plainShellWord(alias)) return command + " --profile " + alias;
  std::string quoted = "'";
  // Each single quote becomes '\'' inside single quotes; for example, bob's lab becomes 'bob'\''s
  // lab'.
  for (char c : alias) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return command + " --profile " + quoted + "'";
}

}  // namespace tarn::cmd::device
