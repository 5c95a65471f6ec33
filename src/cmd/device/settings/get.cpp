/*
 * Defines `settings get`, which asks every host that CallEach addresses for one device's settings
 * document and hands all the answers to renderSettingsDocuments together.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/settings/envelope.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/settings.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

Result<void> runSettingsGet(const cmdutil::Factory& f, cli::Command& cmd,
                            const std::string& device_id, output::Streams& io) {
  http::Context ctx = http::Context::Background();
  auto results =
      CallEach(f, ctx, [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        return getSettings(ctx, client, device_id);
      });
  // A failure of CallEach itself ends the command before anything is rendered.
  if (!results) return Fail(std::move(results.error()));
  return renderSettingsDocuments(cmd, io, *results);
}

}  // namespace

std::unique_ptr<cli::Command> newSettingsGetCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("get <device_id>");
  cmd->short_help = "Get desired state";
  // The note tells users that documents of other schemas appear in their document form even in the
  // default output.
  cmd->json = {cmdutil::ObjectOf<dm::SettingsDocument>().Note(
      "Settings of a schema other than fan.settings.v1 are printed as this document even "
      "without -o json.")};
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  // f is captured by reference, so the Factory must outlive the command object.
  cmd->run = [&f](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSettingsGet(f, self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
