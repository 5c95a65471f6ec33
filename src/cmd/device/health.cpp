#include "cli/args.h"
#include "cmd/device/clients.h"
#include "cmd/device/commands.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "output/table.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

using HealthResults = std::vector<render::HostResult<std::optional<std::string>>>;

// The service's message, or "ok" when it sent none.
std::string healthMessage(const std::optional<std::string>& message) {
  return message && !message->empty() ? *message : "ok";
}

Result<void> runHealth(cli::Command& cmd, output::Streams& io) {
  http::Context ctx = http::Context::Background();
  auto clients = newClients(cmd, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  HealthResults results = render::FanOut(*clients, clientProfile, [&](const namedClient& client) {
    return fromResponse(client.Client.GetHealthWithResponse(ctx),
                        &dm::GetHealthHTTPResponse::JSON200, &dm::BaseResponse::Message);
  });
  if (output::IsStructured())
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, results);
  auto single = [&](const std::optional<std::string>& message) {
    *io.out << healthMessage(message) << '\n';
    io.out->flush();
  };
  auto multi = [&](const HealthResults& list) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& result : list) {
      if (!result.Err) rows.push_back({result.Profile, healthMessage(result.Value)});
    }
    output::Table(io, {"PROFILE", "MESSAGE"}, rows);  // the header even when none succeeded
  };
  return render::Render(io, results, single, multi);
}

}  // namespace

std::unique_ptr<cli::Command> newHealthCmd() {
  auto cmd = std::make_unique<cli::Command>("health");
  cmd->short_help = "Check device management service health";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = [](cli::Command& self, const cli::Args&, output::Streams& io) {
    return runHealth(self, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
