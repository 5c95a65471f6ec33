#include "http/context.h"

namespace tarn::http {

bool Context::State::Cancelled() const {
  for (const State* s = this; s != nullptr; s = s->parent.get()) {
    if (s->cancelled.load()) return true;
  }
  return false;
}

Context Context::Background() { return Context(); }

Context Context::WithTimeout(std::chrono::milliseconds timeout) const {
  Context child = WithCancel();
  auto deadline = Clock::now() + timeout;
  if (!child.deadline_ || deadline < *child.deadline_) child.deadline_ = deadline;
  return child;
}

Context Context::WithCancel() const {
  Context child;
  child.state_->parent = state_;
  child.deadline_ = deadline_;
  return child;
}

void Context::Cancel() const { state_->cancelled = true; }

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
