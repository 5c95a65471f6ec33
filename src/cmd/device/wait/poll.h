#pragma once

// Polling every addressed host until a condition holds on each of them, or time runs out.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmd/device/wait/condition.h"
#include "cmdutil/clock.h"
#include "core/duration.h"
#include "core/error.h"
#include "http/context.h"

namespace tarn::cmd::device {

// One look at host number `host`: whether the condition holds there and what was seen, or why
// the look failed.
using WaitLook = std::function<Result<WaitObservation>(size_t host)>;

// Where one host stands when polling ends.
struct HostWait {
  bool met = false;
  std::string seen;                 // what the latest answered look showed
  std::optional<Error> last_error;  // the latest look's error, if it failed
};

struct WaitLimits {
  Duration timeout;
  Duration interval;
  int parallel = 1;  // hosts looked at once
};

// Looks at every host, then again every interval (clock.Sleep, which ctx cuts short) at those
// where the condition has not held yet, until it has held once on each of them or `timeout`
// has passed since the start. A host whose look fails stays pending with the error. No look
// starts after the time is up, and a look that the ending of ctx cut short changes nothing.
// Returns one entry per host, in host order.
std::vector<HostWait> PollUntilMet(const cmdutil::Clock& clock, const http::Context& ctx,
                                   size_t hosts, const WaitLook& look, const WaitLimits& limits);

// Why a host did not meet the condition in time: "timed out after 30s waiting for
// temperature_c<45 on fan-1 (last seen: temperature_c=51.2)", with "last error: ..." in place of
// or after what was seen when the latest look failed, and "the host did not answer" when no look
// came back at all.
Error WaitTimeoutError(const HostWait& host, const WaitCondition& cond,
                       const std::string& device_id, Duration timeout);

}  // namespace tarn::cmd::device
