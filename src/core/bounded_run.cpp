#include "core/bounded_run.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tarn {

void RunBounded(size_t count, int limit, const std::function<void(size_t index)>& task) {
  if (limit <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  // Each worker takes the next index until none is left, so no more than `limit` tasks are
  // ever in flight and a slow task never holds up the start of the others.
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) task(i);
  };
  size_t threads = std::min(count, static_cast<size_t>(limit));
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (size_t t = 0; t < threads; ++t) workers.emplace_back(worker);
}

}  // namespace tarn
