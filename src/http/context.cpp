/*
 * Cancellation is a chain of shared State nodes from child to parent, so a context counts as
 * cancelled when any node above it is flagged, while deadlines are copied into children and only
 * tightened. All waits share one process-wide mutex and condition variable.
 */
#include "http/context.h"

#include <condition_variable>
#include <mutex>

namespace tarn::http {

bool Context::State::Cancelled() const {
  // Walks up to the root: cancelling a parent ends every descendant, but cancelling a child never
  // reaches its parent.
  for (const State* s = this; s != nullptr; s = s->parent.get()) {
    if (s->cancelled.load()) return true;
  }
  return false;
}

Context Context::Background() { return Context(); }

Context Context::WithTimeout(std::chrono::milliseconds timeout) const {
  Context child = WithCancel();
  auto deadline = Clock::now() + timeout;
  // The earlier deadline wins: a parent ending in 2s and a 5s timeout give a child ending in 2s.
  if (!child.deadline_ || deadline < *child.deadline_) child.deadline_ = deadline;
  return child;
}

Context Context::WithCancel() const {
  Context child;
  child.state_->parent = state_;
  child.deadline_ = deadline_;
  return child;
}

namespace {
// Every Cancel wakes every Wait: a context does not know its children, and waits are rare
// enough (polling loops) that waking them all costs nothing worth measuring.
std::mutex& waitMutex() {
  static std::mutex m;
  return m;
}
std::condition_variable& waitCv() {
  static std::condition_variable cv;
  return cv;
}
}  // namespace

void Context::Cancel() const {
  {
    std::lock_guard lock(waitMutex());
    // Setting the flag under the waiters' mutex means a Wait that has just found it unset cannot
    // miss the notify that follows.
    state_->cancelled = true;
  }
  waitCv().notify_all();
}

bool Context::Wait(std::chrono::milliseconds d) const {
  auto until = Clock::now() + d;
  // With 2s left before the deadline and d = 5s, the wait stops at the deadline and reports false.
  const bool cut_by_deadline = deadline_ && *deadline_ < until;
  if (cut_by_deadline) until = *deadline_;
  std::unique_lock lock(waitMutex());
  const bool cancelled = waitCv().wait_until(lock, until, [this] { return state_->Cancelled(); });
  return !cancelled && !cut_by_deadline;
}

bool Context::Done() const {
  return state_->Cancelled() || (deadline_ && Clock::now() >= *deadline_);
}

Error Context::Err() const {
  if (state_->Cancelled()) return Error("context canceled");
  if (deadline_ && Clock::now() >= *deadline_) return Error("context deadline exceeded");
  return Error();
}

std::optional<std::chrono::milliseconds> Context::Remaining() const {
  if (!deadline_) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
  return left.count() < 0 ? std::chrono::milliseconds(0) : left;
}

}  // namespace tarn::http
