/*
 * Tests Queue<T> as a many-sender channel. Items sent from several threads each come out once;
 * after Close, Receive goes on returning what is left and then an empty optional. Close also wakes
 * a receiver that is waiting, and later Sends are dropped. Items leave in the order they were sent
 * and are moved, so move-only types work.
 */
#include "core/queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tarn {
namespace {

TEST(Queue, DeliversEveryItemOnceThenEndsAfterClose) {
  constexpr int kSenders = 8;
  constexpr int kEach = 100;
  Queue<int> queue;
  {
    std::vector<std::jthread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([&, s] {
        // Values s * kEach + i are distinct, covering 0 to 799, so each one maps to its own slot
        // in seen.
        for (int i = 0; i < kEach; ++i) queue.Send(s * kEach + i);
      });
    }
  }  // every sender has finished
  queue.Close();

  // Every slot must be hit exactly once; at() throws on a value outside the range.
  std::vector<int> seen(kSenders * kEach, 0);
  while (auto item = queue.Receive()) ++seen.at(static_cast<size_t>(*item));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "item " << i;
  EXPECT_FALSE(queue.Receive()) << "a drained, closed queue stays empty";
}

TEST(Queue, CloseWakesAWaitingReceiverAndDropsLaterItems) {
  Queue<int> queue;
  // Starting from 42 shows that the empty result came from Receive and not from the thread never
  // running.
  std::optional<int> got = 42;
  std::jthread receiver([&] { got = queue.Receive(); });
  queue.Close();
  receiver.join();
  EXPECT_FALSE(got);

  // Sent after Close, so it must not reach a receiver.
  queue.Send(7);
  EXPECT_FALSE(queue.Receive());
}

TEST(Queue, KeepsOrderAndMovesItems) {
  Queue<std::unique_ptr<int>> queue;
  queue.Send(std::make_unique<int>(1));
  queue.Send(std::make_unique<int>(2));
  queue.Close();
  EXPECT_EQ(**queue.Receive(), 1);
  EXPECT_EQ(**queue.Receive(), 2);
  EXPECT_FALSE(queue.Receive());
}

}  // namespace
}  // namespace tarn
