#pragma once

// A periodic timer on a Clock, for polling loops that must not overlap their polls.

#include <cstdint>

#include "cmdutil/clock.h"
#include "core/duration.h"
#include "http/context.h"

namespace tarn::cmdutil {

// Ticks at start + k * interval (k = 1, 2, ...), start being the time of construction. Only one
// tick is ever pending: when the caller comes back late, the first tick it missed is taken at
// once and the rest are dropped, so a slow poll is followed straight away by one more and the
// missed intervals are not made up.
class Ticker {
 public:
  // interval must be positive.
  Ticker(const Clock& clock, Duration interval);

  // Blocks (through Clock::Sleep, without using the CPU) until the next tick and returns true;
  // returns false when ctx ends first.
  bool Wait(const http::Context& ctx);

 private:
  const Clock& clock_;
  int64_t interval_;  // nanoseconds
  int64_t start_;     // nanoseconds since the epoch
  int64_t next_;      // the next tick that can be taken
};

}  // namespace tarn::cmdutil
