#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "core/error.h"

namespace tarn::http {

// Bounds a whole exchange (or a group of them): an optional deadline and a cancellation flag
// shared with the contexts derived from it. Copies share the same cancellation state.
class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline, never cancelled unless Cancel is called on it or a copy.
  static Context Background();
  // A child that ends at the earlier of the parent's deadline and now + timeout, and is
  // cancelled when the parent is.
  Context WithTimeout(std::chrono::milliseconds timeout) const;
  // A child with its own cancellation (and the parent's deadline).
  Context WithCancel() const;

  void Cancel() const;
  // True when cancelled (here or in a parent) or past the deadline.
  bool Done() const;
  // "context deadline exceeded" or "context canceled" once Done; a value-less error otherwise.
  Error Err() const;
  // Time left before the deadline (zero when past it); nullopt without a deadline.
  std::optional<std::chrono::milliseconds> Remaining() const;
  // Blocks (without spinning) for `d`, or until the context ends first. Returns false when the
  // context ended (cancelled here or in a parent, or past its deadline) before `d` had passed.
  bool Wait(std::chrono::milliseconds d) const;

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::shared_ptr<State> parent;
    bool Cancelled() const;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::optional<Clock::time_point> deadline_;
};

}  // namespace tarn::http
