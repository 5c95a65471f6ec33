/*
 * Implements "device op get <operation_id>". RunVerb fetches the operation from each addressed
 * host, keeping the Data of a JSON200 reply, and prints each result as key/value pairs built by
 * operationPairs using the stream's colour setting.
 */
#include "cli/args.h"
#include "cmd/device/op/op.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/operation.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

Result<void> runOpGet(const cmdutil::Factory& f, cli::Command& cmd, const std::string& operation_id,
                      output::Streams& io) {
  return RunVerb(
      f, cmd, io,
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        return FromResponse(client.GetOperationWithResponse(ctx, operation_id),
                            &dm::GetOperationHTTPResponse::JSON200,
                            &dm::GetOperationResponse::Data);
      },
      [](output::Streams& io, const auto& results) {
        // The output streams are captured by reference so that operationPairs can read io.color.
        return render::KV(io, results,
                          [&](const dm::Operation& op) { return operationPairs(io.color, op); });
      });
}

}  // namespace

std::unique_ptr<cli::Command> newOpGetCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("get <operation_id>");
  cmd->short_help = "Get command operation state";
  cmd->json = {cmdutil::ObjectOf<dm::Operation>()};
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = [&f](cli::Command& self, const cli::Args& args, output::Streams& io) {
    // ExactArgs(1) limits the command to one argument, which is taken as the operation id.
    return runOpGet(f, self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
