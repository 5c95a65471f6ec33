#include "cmd/device/wait.h"

#include <chrono>
#include <thread>

namespace tarn::cmd::device {

namespace {

constexpr std::chrono::seconds kPollInterval{1};

// The operation once it is terminal, or the error that ended polling.
Result<dm::Operation> pollUntilTerminal(const cmdutil::Clock& clock, const http::Context& ctx,
                                        const dm::ClientWithResponses& client, dm::Operation op) {
  while (!dm::IsTerminalOperationState(op.State)) {
    if (!clock.Sleep(ctx, kPollInterval)) return Fail(ctx.Err());
    auto polled =
        fromResponse(client.GetOperationWithResponse(ctx, op.Id),
                     &dm::GetOperationHTTPResponse::JSON200, &dm::GetOperationResponse::Data);
    if (!polled) return Fail(std::move(polled.error()));
    op = std::move(*polled);
  }
  return op;
}

}  // namespace

OperationResults waitForAll(const cmdutil::Clock& clock, const http::Context& ctx,
                            const std::vector<namedClient>& clients,
                            const OperationResults& results) {
  OperationResults waited = results;
  {
    // Each thread owns one slot of waited and one client; the threads join at the end of
    // this scope, before anything reads the slots.
    std::vector<std::jthread> pollers;
    for (size_t i = 0; i < waited.size() && i < clients.size(); ++i) {
      auto& slot = waited[i];
      if (slot.Err || dm::IsTerminalOperationState(slot.Value.State)) continue;
      pollers.emplace_back([&clock, &ctx, &client = clients[i].Client, &slot] {
        auto final_op = pollUntilTerminal(clock, ctx, client, slot.Value);
        if (final_op) {
          slot.Value = std::move(*final_op);
        } else {
          slot.Err = std::move(final_op.error());
        }
      });
    }
  }
  return waited;
}

}  // namespace tarn::cmd::device
