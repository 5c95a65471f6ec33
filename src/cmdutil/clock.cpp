/*
 * Gives the real Clock: system time, and a sleep that is the context's own wait, so ending the
 * context ends it early. One shared instance serves every caller.
 */
#include "cmdutil/clock.h"

namespace tarn::cmdutil {

namespace {

class WallClock final : public Clock {
 public:
  Time Now() const override { return Time::Now(); }
  bool Sleep(const http::Context& ctx, std::chrono::milliseconds d) const override {
    return ctx.Wait(d);
  }
};

}  // namespace

std::shared_ptr<const Clock> SystemClock() {
  static const auto clock = std::make_shared<const WallClock>();
  return clock;
}

}  // namespace tarn::cmdutil
