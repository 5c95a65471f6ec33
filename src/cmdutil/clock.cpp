#include "cmdutil/clock.h"

namespace tarn::cmdutil {

namespace {

class systemClock final : public Clock {
 public:
  Time Now() const override { return Time::Now(); }
  bool Sleep(const http::Context& ctx, std::chrono::milliseconds d) const override {
    return ctx.Wait(d);
  }
};

}  // namespace

std::shared_ptr<const Clock> SystemClock() {
  static const auto clock = std::make_shared<const systemClock>();
  return clock;
}

}  // namespace tarn::cmdutil
