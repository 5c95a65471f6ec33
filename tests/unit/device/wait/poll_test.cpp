/*
 * Tests PollUntilMet, which calls a look function for each host until that host's condition holds
 * or the time limit passes, sleeping between rounds through a Clock. It also tests
 * WaitTimeoutError, which builds the message for a host that never got there. A stepping clock
 * advances time only through recorded sleeps. A scripted look returns canned observations per
 * host, so each test can check exactly how many looks and pauses happened.
 */
#include "cmd/device/wait/poll.h"

#include <gtest/gtest.h>

#include <mutex>

namespace tarn::cmd::device {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Time moves only when the code under test sleeps; every sleep is recorded. A sleep reports
// whether the context is still alive, as the real one does.
class SteppingClock final : public cmdutil::Clock {
 public:
  // The current time is a fixed Unix second plus the elapsed milliseconds, split into whole
  // seconds and nanoseconds.
  Time Now() const override {
    std::lock_guard lock(mu_);
    return Time::FromUnix(1'780'000'000 + elapsed_ms_ / 1000,
                          static_cast<int32_t>(elapsed_ms_ % 1000) * 1'000'000);
  }
  // Sleeping never blocks. It advances the clock by the full duration even when the context is
  // already done, then reports whether the context is still alive.
  bool Sleep(const http::Context& ctx, milliseconds d) const override {
    std::lock_guard lock(mu_);
    sleeps_.push_back(d);
    elapsed_ms_ += d.count();
    return !ctx.Done();
  }
  std::vector<milliseconds> sleeps() const {
    std::lock_guard lock(mu_);
    return sleeps_;
  }

 private:
  mutable std::mutex mu_;
  mutable int64_t elapsed_ms_ = 0;
  mutable std::vector<milliseconds> sleeps_;
};

// The dereference is unchecked and relies on the expression parsing.
WaitCondition below45() { return *ParseWaitCondition("temperature_c<45"); }

// Host h's looks answer, in turn, from its script; the last entry repeats.
struct Scripted {
  std::vector<std::vector<Result<WaitObservation>>> scripts;
  std::vector<int> looks;
  std::mutex mu;

  explicit Scripted(std::vector<std::vector<Result<WaitObservation>>> s)
      : scripts(std::move(s)), looks(scripts.size(), 0) {}
  // The returned lambda captures this, so it must not outlive the Scripted object.
  WaitLook fn() {
    return [this](size_t h) {
      std::lock_guard lock(mu);
      auto& script = scripts[h];
      // Each call advances the host's count, and once the count passes the script's end the last
      // entry repeats. An empty script would make size() - 1 wrap around.
      size_t at = std::min<size_t>(static_cast<size_t>(looks[h]++), script.size() - 1);
      return script[at];
    };
  }
};

Result<WaitObservation> seen(bool met, std::string text) {
  return WaitObservation{met, std::move(text)};
}

// Host 0 holds on its first look and is not looked at again, while host 1 needs three looks. Only
// two pauses occur, so there is one sleep per round shared by all hosts.
TEST(WaitPollTest, LooksAgainOnlyWhereTheConditionHasNotHeldYet) {
  SteppingClock clock;
  Scripted hosts({{seen(true, "temperature_c=40")},
                  {seen(false, "temperature_c=50"), seen(false, "temperature_c=47"),
                   seen(true, "temperature_c=44")}});
  auto got =
      PollUntilMet(clock, http::Context::Background(), 2, hosts.fn(), {seconds(30), seconds(2), 2});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].met);
  EXPECT_EQ(got[0].seen, "temperature_c=40");
  EXPECT_TRUE(got[1].met);
  EXPECT_EQ(got[1].seen, "temperature_c=44");
  EXPECT_EQ(hosts.looks, (std::vector<int>{1, 3}));
  EXPECT_EQ(clock.sleeps(), (std::vector<milliseconds>{seconds(2), seconds(2)}));
}

TEST(WaitPollTest, StopsAtTheTimeLimitWithoutALookAtTheEnd) {
  SteppingClock clock;
  Scripted hosts({{seen(false, "temperature_c=50")}});
  // The host never holds, yet its seen text is kept from its latest look so the timeout message
  // can report it.
  auto got =
      PollUntilMet(clock, http::Context::Background(), 1, hosts.fn(), {seconds(5), seconds(2), 1});
  EXPECT_FALSE(got[0].met);
  EXPECT_EQ(got[0].seen, "temperature_c=50");
  // Looks at 0, 2 and 4 s; the last pause is cut to the second left, and no look follows it.
  EXPECT_EQ(hosts.looks, (std::vector<int>{3}));
  EXPECT_EQ(clock.sleeps(), (std::vector<milliseconds>{seconds(2), seconds(2), seconds(1)}));
}

// A failed look leaves the host waiting and keeps the last successful seen text alongside the
// latest error, and a later success clears the error. Host 1 never saw anything, so its message
// names only the error.
TEST(WaitPollTest, FailedLooksKeepTheHostWaitingAndAreReported) {
  SteppingClock clock;
  Scripted hosts({{seen(false, "state=offline"), Fail("Get \"http://h/x\": connection refused")},
                  {Fail("NOT_FOUND: device bay-9 not found")},
                  {Fail("unexpected response: 502 Bad Gateway"), seen(true, "state=online")}});
  auto got =
      PollUntilMet(clock, http::Context::Background(), 3, hosts.fn(), {seconds(3), seconds(1), 3});
  EXPECT_FALSE(got[0].met);
  EXPECT_FALSE(got[1].met);
  EXPECT_TRUE(got[2].met);
  EXPECT_FALSE(got[2].last_error);
  const WaitCondition cond = *ParseWaitCondition("state=online");
  EXPECT_EQ(WaitTimeoutError(got[0], cond, "bay-9", seconds(3)).message(),
            "timed out after 3s waiting for state=online on bay-9 (last seen: state=offline; last "
            "error: Get \"http://h/x\": connection refused)");
  EXPECT_EQ(WaitTimeoutError(got[1], cond, "bay-9", seconds(3)).message(),
            "timed out after 3s waiting for state=online on bay-9 (last error: NOT_FOUND: device "
            "bay-9 not found)");
}

// The look that fails after the context is cancelled is not recorded as the last error, so the
// message shows only what was last seen. A limit of 1500 ms is written as 1.5s.
TEST(WaitPollTest, ALookCutShortByTheEndOfTheContextChangesNothing) {
  SteppingClock clock;
  http::Context ctx = http::Context::Background().WithCancel();
  int looks = 0;
  auto look = [&](size_t) -> Result<WaitObservation> {
    if (++looks == 1) return WaitObservation{false, "temperature_c=50"};
    ctx.Cancel();
    return Fail("context canceled");
  };
  auto got = PollUntilMet(clock, ctx, 1, look, {seconds(10), seconds(1), 1});
  EXPECT_FALSE(got[0].met);
  EXPECT_EQ(got[0].seen, "temperature_c=50");
  EXPECT_FALSE(got[0].last_error);
  EXPECT_EQ(WaitTimeoutError(got[0], below45(), "fan-1", milliseconds(1500)).message(),
            "timed out after 1.5s waiting for temperature_c<45 on fan-1 (last seen: "
            "temperature_c=50)");
}

}  // namespace
}  // namespace tarn::cmd::device
