#pragma once

namespace tarn::render {

// How many profiles FanOut asks at once (--parallel): process-wide, written once by the root's
// pre-run hook before a command's action runs, and 1 (one after the other) until then.
int Parallel();
void SetParallel(int n);

}  // namespace tarn::render
