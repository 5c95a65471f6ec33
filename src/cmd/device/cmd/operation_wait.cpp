/*
 * Follows submitted operations to completion. waitForAll picks the accepted, still-running results
 * and polls each one in the hosts' worker pool through pollUntilTerminal. That function sleeps a
 * second between GetOperation calls until the state is terminal. Each outcome is written back into
 * a copy of the results.
 */
#include "cmd/device/cmd/operation_wait.h"

#include <chrono>

namespace tarn::cmd::device {

namespace {

constexpr std::chrono::seconds kPollInterval{1};

// The operation once it is terminal, or the error that ended polling.
Result<dm::Operation> pollUntilTerminal(const cmdutil::Clock& clock, const http::Context& ctx,
                                        const dm::ClientWithResponses& client, dm::Operation op) {
  // An operation that is already terminal returns at once without a poll.
  while (!dm::IsTerminalOperationState(op.State)) {
    // Sleep fails once the context ends, and polling stops with the context's error.
    if (!clock.Sleep(ctx, kPollInterval)) return Fail(ctx.Err());
    auto polled =
        FromResponse(client.GetOperationWithResponse(ctx, op.Id),
                     &dm::GetOperationHTTPResponse::JSON200, &dm::GetOperationResponse::Data);
    if (!polled) return Fail(std::move(polled.error()));
    op = std::move(*polled);
  }
  return op;
}

}  // namespace

OperationResults waitForAll(const cmdutil::Clock& clock, const Hosts& hosts,
                            const OperationResults& results,
                            const std::function<void(size_t)>& ended) {
  OperationResults waited = results;
  std::vector<size_t> running;
  // The loop is bounded by both sizes, so a result without a matching host is never polled.
  for (size_t i = 0; i < waited.size() && i < hosts.Size(); ++i) {
    const auto& slot = waited[i];
    if (!slot.Err && !dm::IsTerminalOperationState(slot.Value.State)) running.push_back(i);
  }
  // Each task owns one slot of waited and one client; all have finished when Concurrently
  // returns.
  hosts.Concurrently(running.size(), [&](size_t k) {
    auto& slot = waited[running[k]];
    auto final_op =
        pollUntilTerminal(clock, hosts.Context(), hosts.Clients()[running[k]].Client, slot.Value);
    if (final_op) {
      slot.Value = std::move(*final_op);
    } else {
      slot.Err = std::move(final_op.error());
    }
    // ended fires on both success and failure, so the resume hint drops the operation either way.
    if (ended) ended(running[k]);
  });
  return waited;
}

}  // namespace tarn::cmd::device
