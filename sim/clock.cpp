/*
 * Supplies the clocks the simulator injects (the wall clock, and a test clock that rereads the
 * caller's variable on each call) and converts nanosecond counts to and from Time.
 */
#include "sim/clock.h"

#include <chrono>

namespace tarn::sim {

Clock SystemClock() {
  return [] {
    return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  };
}

Clock ManualClock(const Nanos* now) {
  return [now] { return *now; };
}

Nanos ToNanos(const Time& t) { return t.unix_seconds * kSecond + t.nanos; }

Time FromNanos(Nanos ns) {
  Nanos seconds = ns / kSecond;
  Nanos rest = ns % kSecond;
  // Truncating division turns -1 into 0 s and -1 ns; this step floors it to -1 s and 999999999 ns.
  if (rest < 0) {
    rest += kSecond;
    seconds -= 1;
  }
  return Time::FromUnix(seconds, static_cast<int32_t>(rest));
}

std::string FormatNanos(Nanos ns) { return FormatRFC3339(FromNanos(ns)); }

}  // namespace tarn::sim
