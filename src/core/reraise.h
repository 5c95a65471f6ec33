#pragma once

namespace tarn {

// Ends a signal handler by delivering signo again with its default action, so the process ends
// (or stops) as the first delivery would have made it, with the same exit status. Only
// async-signal-safe calls; keeps errno.
void ReraiseWithDefaultAction(int signo);

}  // namespace tarn
