/*
 * Implements "device health" by asking each addressed host's health endpoint for its message.
 * healthView hands render::Render two printers: one that writes a bare line for a single result,
 * and one that writes a PROFILE/MESSAGE table for a list. The JSON form is a bare value rather
 * than an object.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/skeleton.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "output/table.h"

namespace tarn::cmd::device {

namespace {

using HealthResults = std::vector<render::HostResult<std::optional<std::string>>>;

// The service's message, or "ok" when it sent none.
std::string healthMessage(const std::optional<std::string>& message) {
  // An empty message counts as none, so both "" and nullopt print "ok", while "degraded" prints as
  // it is.
  return message && !message->empty() ? *message : "ok";
}

Result<void> healthView(output::Streams& io, const HealthResults& results) {
  auto single = [&](const std::optional<std::string>& message) {
    *io.out << healthMessage(message) << '\n';
    io.out->flush();
  };
  auto multi = [&](const HealthResults& list) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& result : list) {
      // Hosts whose call failed are left out of the table, and their errors are not printed by
      // this view.
      if (!result.Err) rows.push_back({result.Profile, healthMessage(result.Value)});
    }
    output::Table(io, {"PROFILE", "MESSAGE"}, rows);  // the header even when none succeeded
  };
  return render::Render(io, results, single, multi);
}

Result<void> runHealth(const cmdutil::Factory& f, cli::Command& cmd, output::Streams& io) {
  return RunVerb(
      f, cmd, io,
      [](const http::Context& ctx, const dm::ClientWithResponses& client) {
        // The value kept is the BaseResponse message from a JSON200 reply.
        return FromResponse(client.GetHealthWithResponse(ctx), &dm::GetHealthHTTPResponse::JSON200,
                            &dm::BaseResponse::Message);
      },
      healthView);
}

}  // namespace

std::unique_ptr<cli::Command> newHealthCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("health");
  cmd->short_help = "Check device management service health";
  cmd->json = {cli::JSONShape{.form = cli::JSONShape::Form::kValue}.Note(
      "The service's message as a JSON string, null when it sent none.")};
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = [&f](cli::Command& self, const cli::Args&, output::Streams& io) {
    return runHealth(f, self, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
