// FanOut under --parallel: calls overlap up to the limit, results keep the client order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "render/host_result.h"

namespace tarn::render {
namespace {

// Counts the calls in flight; the first `gate` calls wait (boundedly) until that many are in
// flight together, so a run that never overlaps them shows a peak below the gate.
class Flight {
 public:
  // gate is how many of the first calls must be in flight together before any of them may go on.
  explicit Flight(int gate) : gate_(gate) {}
  // Runs at the start of each call: counts the call in flight, raises the peak, records the index
  // and wakes the waiters so they see the new peak.
  void Enter(size_t index) {
    std::unique_lock lock(mu_);
    ++in_flight_;
    peak_ = std::max(peak_, in_flight_);
    order_.push_back(index);
    cv_.notify_all();
    // Only the first gate indexes wait; with a gate of 0, no call waits.
    if (static_cast<int>(index) < gate_) {
      // The 10-second bound keeps a FanOut that never overlaps its calls from hanging; the test
      // then fails on the peak instead.
      cv_.wait_for(lock, std::chrono::seconds(10), [&] { return peak_ >= gate_; });
    }
  }
  void Leave() {
    std::lock_guard lock(mu_);
    --in_flight_;
  }
  // Read only after FanOut has returned, when no call is still running.
  int peak() const { return peak_; }
  const std::vector<size_t>& order() const { return order_; }

 private:
  int gate_;
  std::mutex mu_;
  std::condition_variable cv_;
  int in_flight_ = 0;
  int peak_ = 0;
  std::vector<size_t> order_;
};

// Runs FanOut over indexes 0 to clients-1 and names each result "p"+index. Each call enters and
// leaves Flight at once, then fails when i % 3 == 1 (indexes 1 and 4 of seven) and otherwise
// returns i * 10.
std::vector<HostResult<int>> run(Flight& flight, size_t clients, int parallel = 1) {
  std::vector<size_t> indexes(clients);
  for (size_t i = 0; i < clients; ++i) indexes[i] = i;
  return FanOut(
      parallel, indexes, [](size_t i) { return "p" + std::to_string(i); },
      [&](size_t i) -> Result<int> {
        flight.Enter(i);
        flight.Leave();
        if (i % 3 == 1) return Fail("host " + std::to_string(i) + " failed");
        return static_cast<int>(i * 10);
      });
}

// Result i must carry the profile "p"+i and that call's own error or value, whatever order the
// calls finished in.
void expectInOrder(const std::vector<HostResult<int>>& results, size_t clients) {
  ASSERT_EQ(results.size(), clients);
  for (size_t i = 0; i < clients; ++i) {
    EXPECT_EQ(results[i].Profile, "p" + std::to_string(i));
    if (i % 3 == 1) {
      ASSERT_TRUE(results[i].Err);
      EXPECT_EQ(results[i].Err->message(), "host " + std::to_string(i) + " failed");
    } else {
      EXPECT_FALSE(results[i].Err);
      EXPECT_EQ(results[i].Value, static_cast<int>(i * 10));
    }
  }
}

TEST(FanOutParallelTest, UpToTheLimitAtOnceResultsInClientOrder) {
  // Gate 3 with a limit of 3: the first three calls must all be in flight together, and a peak of
  // exactly 3 shows that no fourth call ran alongside them.
  Flight flight(3);
  auto results = run(flight, 7, 3);
  EXPECT_EQ(flight.peak(), 3);
  EXPECT_EQ(flight.order().size(), 7u);
  expectInOrder(results, 7);
}

TEST(FanOutParallelTest, SequentialByDefaultAndWithFewerClientsThanTheLimit) {
  {
    // Gate 0 with the default limit of 1: the calls run one at a time, in index order.
    Flight flight(0);
    auto results = run(flight, 5);
    EXPECT_EQ(flight.peak(), 1);
    EXPECT_EQ(flight.order(), (std::vector<size_t>{0, 1, 2, 3, 4}));
    expectInOrder(results, 5);
  }
  {
    // Two clients under a limit of 8: both calls must overlap, and the peak can go no higher than
    // the number of clients.
    Flight flight(2);
    auto results = run(flight, 2, 8);
    EXPECT_EQ(flight.peak(), 2);
    expectInOrder(results, 2);
  }
}

}  // namespace
}  // namespace tarn::render
