#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn {

// A span of time in nanoseconds, as options like --interval carry it.
using Duration = std::chrono::nanoseconds;

// Parses a duration written as a sequence of decimal numbers, each with an optional fraction and
// a unit ("5s", "1m30s", "500ms", "1.5h", "-2m"). Units: ns, us (or µs), ms, s, m, h. "0" needs no
// unit. Errors read "time: invalid duration \"x\"", "time: missing unit in duration \"1\"" or
// "time: unknown unit \"d\" in duration \"1d\"".
Result<Duration> ParseDuration(std::string_view text);

// The compact form: "0s", "500ms", "1.5µs", "5s", "1m30s", "1h0m0s", "2h45m0.5s".
std::string FormatDuration(Duration d);

}  // namespace tarn
