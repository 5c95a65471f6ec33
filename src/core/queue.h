#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tarn {

// A queue between threads without a bound: any number of senders, any number of receivers.
// Receive blocks until an item is there or the queue is closed; items sent before Close are
// still delivered, and once the queue is closed and empty every Receive returns nullopt.
// Sending after Close is a mistake of the caller; the item is dropped.
template <typename T>
class Queue {
 public:
  void Send(T item) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  // Wakes every waiting receiver; no more items will come.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // The oldest item, or nullopt once the queue is closed and drained.
  std::optional<T> Receive() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    T next = std::move(items_.front());
    items_.pop_front();
    return next;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace tarn
