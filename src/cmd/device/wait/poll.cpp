/*
 * Runs the polling loop behind "device wait". PollUntilMet keeps one HostWait per host, and each
 * round looks only at hosts not yet met, limits.parallel at a time through RunBounded. lookAt
 * writes each outcome into that host's slot. Rounds repeat after a pause clipped to the time left,
 * until all hosts are met, the timeout passes or ctx ends. WaitTimeoutError then turns each unmet
 * HostWait into its message.
 */
#include "cmd/device/wait/poll.h"

#include <algorithm>
#include <chrono>

#include "core/bounded_run.h"

namespace tarn::cmd::device {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// A failed look keeps the previous seen text and only replaces the error, so the time-out message
// can show both. A successful look clears the error.
void lookAt(HostWait& host, size_t index, const WaitLook& look, const http::Context& ctx) {
  Result<WaitObservation> seen = look(index);
  if (!seen) {
    // The time limit cutting a look short says nothing about the host.
    if (ctx.Done()) return;
    host.last_error = std::move(seen.error());
    return;
  }
  host.met = seen->met;
  host.seen = std::move(seen->seen);
  host.last_error.reset();
}

}  // namespace

std::vector<HostWait> PollUntilMet(const cmdutil::Clock& clock, const http::Context& ctx,
                                   size_t hosts, const WaitLook& look, const WaitLimits& limits) {
  std::vector<HostWait> state(hosts);
  const Time start = clock.Now();
  const double timeout_s = std::chrono::duration<double>(limits.timeout).count();
  while (true) {
    std::vector<size_t> pending;
    for (size_t i = 0; i < hosts; ++i) {
      if (!state[i].met) pending.push_back(i);
    }
    RunBounded(pending.size(), limits.parallel,
               [&](size_t k) { lookAt(state[pending[k]], pending[k], look, ctx); });
    // A met host is never looked at again, so met can only go from false to true.
    if (std::all_of(state.begin(), state.end(), [](const HostWait& h) { return h.met; })) {
      return state;
    }
    double left = timeout_s - start.SecondsUntil(clock.Now());
    if (left <= 0) return state;
    // With an interval of 2s and 0.7s left, the pause is 700ms.
    auto pause = std::min(duration_cast<milliseconds>(limits.interval),
                          duration_cast<milliseconds>(std::chrono::duration<double>(left)));
    // Never spin, however short the interval or the time left.
    pause = std::max(pause, milliseconds(1));
    if (!clock.Sleep(ctx, pause)) return state;
    // Checked again after the pause, so no new round starts once the time is up.
    if (start.SecondsUntil(clock.Now()) >= timeout_s) return state;
  }
}

Error WaitTimeoutError(const HostWait& host, const WaitCondition& cond,
                       const std::string& device_id, Duration timeout) {
  std::string last;
  if (!host.seen.empty()) last = "last seen: " + host.seen;
  if (host.last_error) {
    if (!last.empty()) last += "; ";
    last += "last error: " + host.last_error->message();
  }
  // No look came back before the time was up.
  if (last.empty()) last = "the host did not answer";
  return Error::Format("timed out after {} waiting for {} on {} ({})", FormatDuration(timeout),
                       cond.text, device_id, last);
}

}  // namespace tarn::cmd::device
