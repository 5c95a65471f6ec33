#include "cmdutil/ticker.h"

#include <chrono>

namespace tarn::cmdutil {

namespace {

int64_t nanosOf(const Time& t) { return t.unix_seconds * 1'000'000'000 + t.nanos; }

}  // namespace

Ticker::Ticker(const Clock& clock, Duration interval)
    : clock_(clock), interval_(interval.count() > 0 ? interval.count() : 1) {
  start_ = nanosOf(clock_.Now());
  next_ = start_ + interval_;
}

bool Ticker::Wait(const http::Context& ctx) {
  int64_t now = nanosOf(clock_.Now());
  if (now < next_) {
    // The clock sleeps in whole milliseconds; rounding up never wakes before the tick.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(Duration(next_ - now));
    if (!clock_.Sleep(ctx, wait)) return false;
    now = std::max(nanosOf(clock_.Now()), next_);
  } else if (ctx.Done()) {
    return false;
  }
  // The tick is taken now; the next one that can come is the first on the grid after now.
  next_ = start_ + ((now - start_) / interval_ + 1) * interval_;
  return true;
}

}  // namespace tarn::cmdutil
