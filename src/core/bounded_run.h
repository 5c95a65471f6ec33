#pragma once

#include <cstddef>
#include <functional>

namespace tarn {

// Runs task(0), task(1), ... task(count - 1) and returns when every one has finished. With a
// limit above 1, up to `limit` tasks run at once, each index on one of that many threads, and
// the tasks must be safe to run concurrently; the order in which they start and finish is then
// unspecified. With a limit of 1 or less they run one after the other, in index order, on the
// calling thread.
void RunBounded(size_t count, int limit, const std::function<void(size_t index)>& task);

}  // namespace tarn
