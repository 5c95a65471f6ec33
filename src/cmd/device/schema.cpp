#include "cli/args.h"
#include "cmd/device/clients.h"
#include "cmd/device/commands.h"
#include "cmd/device/pretty.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

Result<void> runSchema(cli::Command& cmd, const std::string& schema_id, output::Streams& io) {
  http::Context ctx = http::Context::Background();
  auto clients = newClients(cmd, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  auto results = render::FanOut(*clients, clientProfile, [&](const namedClient& client) {
    return fromResponse(client.Client.GetTelemetrySchemaWithResponse(ctx, schema_id),
                        &dm::GetTelemetrySchemaHTTPResponse::JSON200,
                        &dm::GetTelemetrySchemaResponse::Data);
  });
  if (output::IsStructured())
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, results);
  return render::Table(io, results, {"METRIC", "KIND", "UNIT", "DESCRIPTION"}, schemaToRows,
                       "No metrics declared.");
}

}  // namespace

std::unique_ptr<cli::Command> newSchemaCmd() {
  auto cmd = std::make_unique<cli::Command>("schema <schema_id>");
  cmd->short_help = "Get a telemetry metric catalog";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = [](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSchema(self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
