/*
 * Implements "device schema <schema_id>". RunVerb asks each addressed host for one telemetry
 * schema, and render::Table prints each result as a METRIC/KIND/UNIT/DESCRIPTION table built by
 * schemaToRows, with "No metrics declared." as its empty text.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/device.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

Result<void> runSchema(const cmdutil::Factory& f, cli::Command& cmd, const std::string& schema_id,
                       output::Streams& io) {
  return RunVerb(
      f, cmd, io,
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        // The schema id is sent to the host unchanged, and only the Data of a JSON200 reply is
        // kept.
        return FromResponse(client.GetTelemetrySchemaWithResponse(ctx, schema_id),
                            &dm::GetTelemetrySchemaHTTPResponse::JSON200,
                            &dm::GetTelemetrySchemaResponse::Data);
      },
      [](output::Streams& io, const auto& results) {
        return render::Table(io, results, {"METRIC", "KIND", "UNIT", "DESCRIPTION"}, schemaToRows,
                             "No metrics declared.");
      });
}

}  // namespace

std::unique_ptr<cli::Command> newSchemaCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("schema <schema_id>");
  cmd->short_help = "Get a telemetry metric catalog";
  // The JSON output is a single TelemetrySchema object.
  cmd->json = {cmdutil::ObjectOf<dm::TelemetrySchema>()};
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = [&f](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSchema(f, self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
