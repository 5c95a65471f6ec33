#pragma once

#include <cstdint>
#include <functional>

#include "core/rfc3339.h"

namespace tarn::sim {

// Simulated time is kept as nanoseconds since 1970-01-01T00:00:00Z; every stateful part of the
// simulator takes the current instant from an injected Clock so tests can move time by hand.
using Nanos = int64_t;
using Clock = std::function<Nanos()>;

constexpr Nanos kSecond = 1'000'000'000;
constexpr Nanos kMillisecond = 1'000'000;

// The system's wall clock.
Clock SystemClock();
// A clock that reads *now, for tests.
Clock ManualClock(const Nanos* now);

Nanos ToNanos(const Time& t);
Time FromNanos(Nanos ns);
// RFC 3339 in UTC, with the fraction only when there is one.
std::string FormatNanos(Nanos ns);

}  // namespace tarn::sim
