/*
 * Keeps the process-wide parallel count in a function-local static that starts at 1; Parallel
 * reads it and SetParallel overwrites it.
 */
#include "render/parallel.h"

namespace tarn::render {

namespace {
int& parallel_storage() {
  static int n = 1;
  return n;
}
}  // namespace

int Parallel() { return parallel_storage(); }
void SetParallel(int n) { parallel_storage() = n; }

}  // namespace tarn::render
