#include "cmdutil/ticker.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn::cmdutil {
namespace {

using std::chrono::milliseconds;

// A clock that stands still except when slept on or moved by hand.
class ManualClock : public Clock {
 public:
  Time Now() const override {
    return Time::FromUnix(now_ms_ / 1000, static_cast<int32_t>(now_ms_ % 1000 * 1'000'000));
  }
  bool Sleep(const http::Context& ctx, milliseconds d) const override {
    if (ctx.Done()) return false;
    sleeps_.push_back(d.count());
    now_ms_ += d.count();
    return true;
  }
  void Move(int64_t ms) { now_ms_ += ms; }
  std::vector<int64_t>& sleeps() const { return sleeps_; }

 private:
  mutable int64_t now_ms_ = 0;
  mutable std::vector<int64_t> sleeps_;
};

TEST(TickerTest, TicksOnAGridAndDropsTheTicksASlowCallerMissed) {
  ManualClock clock;
  Ticker ticker(clock, milliseconds(100));
  http::Context ctx = http::Context::Background();

  ASSERT_TRUE(ticker.Wait(ctx));  // t=100
  clock.Move(30);                 // a quick poll
  ASSERT_TRUE(ticker.Wait(ctx));  // t=200: sleeps the rest of the interval only
  clock.Move(350);                // a poll that outlasts three intervals (t=550)
  ASSERT_TRUE(ticker.Wait(ctx));  // the tick at 300 was pending: taken at once
  ASSERT_TRUE(ticker.Wait(ctx));  // 400 and 500 are dropped; the next is at 600
  EXPECT_EQ(clock.sleeps(), (std::vector<int64_t>{100, 70, 50}));
}

TEST(TickerTest, SubMillisecondWaitsRoundUpAndAnEndedContextStops) {
  ManualClock clock;
  Ticker ticker(clock, std::chrono::microseconds(1500));
  http::Context ctx = http::Context::Background();
  ASSERT_TRUE(ticker.Wait(ctx));  // 1.5 ms rounds up to 2
  EXPECT_EQ(clock.sleeps(), (std::vector<int64_t>{2}));

  http::Context cancelled = ctx.WithCancel();
  cancelled.Cancel();
  EXPECT_FALSE(ticker.Wait(cancelled));  // through the sleep
  clock.Move(10);
  EXPECT_FALSE(ticker.Wait(cancelled));  // a tick is due, but the context has ended
}

}  // namespace
}  // namespace tarn::cmdutil
