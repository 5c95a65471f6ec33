/*
 * Defines `settings patch`, which sends a JSON merge patch for one device to every selected host.
 * The body comes from a file, standard input or --set items and is checked before any host is
 * connected. When --profile used a selector, the user is asked to confirm. Each host then
 * completes its own copy of the body with its current resource version before the patch is sent.
 * All answers go to renderSettingsDocuments, and a write whose answer was lost carries a hint on
 * how to check it.
 */
#include <fmt/format.h>

#include <iterator>

#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/settings/patch_body.h"
#include "cmd/device/settings/selected_hosts.h"
#include "cmd/device/settings/uncertain_write.h"
#include "cmd/device/shared/literal.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/settings.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "core/files.h"

namespace tarn::cmd::device {

namespace {

// Filled in by flag parsing before run is called; the command object owns it through MakeOptions.
struct SettingsPatchOptions {
  std::string file;
  std::vector<std::string> set;
  std::string schema;
  bool yes = false;
};

Result<std::string> readPatchFile(const std::string& path, output::Streams& io) {
  if (path == "-") {
    // Reads the stream to its end; bad() marks a read failure, while a plain end of input, even an
    // empty one, is not an error.
    std::string text{std::istreambuf_iterator<char>(*io.in), std::istreambuf_iterator<char>()};
    if (io.in->bad()) return Fail("read standard input: input/output error");
    return text;
  }
  return ReadFile(path);
}

// The patch body before any host completes it: the file's text unchanged (once known to be
// JSON), or the object of the --set items under the --schema value.
Result<std::string> patchBody(const SettingsPatchOptions& opts, output::Streams& io) {
  // Equal emptiness means both or neither were given, and both cases are rejected the same way.
  if (opts.file.empty() == opts.set.empty()) {
    return Fail("provide exactly one of -f/--file or --set");
  }
  if (!opts.file.empty()) {
    auto text = readPatchFile(opts.file, io);
    if (!text) return text;
    // Only the syntax is checked here; the text goes on byte for byte, and whether it is an object
    // is found out in patchBodyForClient.
    if (!nlohmann::json::accept(*text)) return Fail("patch document is not valid JSON");
    return text;
  }
  auto values = ParseSetItems(opts.set);
  if (!values) return Fail(std::move(values.error()));
  // An empty --schema stays empty here; each host then fills in its own current schema.
  return SetPatchBody(opts.schema, *values);
}

Result<void> runSettingsPatch(const cmdutil::Factory& f, cli::Command& cmd,
                              const SettingsPatchOptions& opts, const std::string& device_id,
                              output::Streams& io) {
  // The body is built before hosts are connected, so a bad file or --set item fails without
  // contacting any host.
  auto body = patchBody(opts, io);
  if (!body) return Fail(std::move(body.error()));
  auto hosts = Hosts::Connect(f);
  if (!hosts) return Fail(std::move(hosts.error()));
  auto confirmed = ConfirmSelectedHosts(
      f, *hosts, opts.yes, fmt::format("patch the settings of device {}", device_id), io);
  // A refusal ends the command before any host is written to.
  if (!confirmed) return confirmed;
  auto results = hosts->EachNamed(
      [&](const http::Context& ctx, const namedClient& host) -> Result<dm::SettingsDocument> {
        // Every host gets its own completed copy; the shared *body is never changed.
        auto completed = patchBodyForClient(ctx, host.Client, device_id, *body);
        if (!completed) return Fail(std::move(completed.error()));
        auto answer = host.Client.PatchDeviceSettingsWithBodyWithResponse(
            ctx, device_id, "application/json", std::move(*completed));
        // Only a failed request gets the lost-answer hint; an answer without a document fails
        // through FromResponse below.
        if (!answer) {
          // Hosts addressed by --profile are checked by the same profile.
          return Fail(SettingsWriteError(std::move(answer.error()), device_id,
                                         f.globals.profile.empty() ? "" : host.Profile));
        }
        return FromResponse(std::move(answer), &dm::PatchDeviceSettingsHTTPResponse::JSON200,
                            &dm::GetDeviceSettingsResponse::Data);
      });
  // EachNamed's results go straight to rendering, with no whole-run failure check like the one get
  // makes on CallEach.
  return renderSettingsDocuments(cmd, io, results);
}

}  // namespace

std::unique_ptr<cli::Command> newSettingsPatchCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("patch <device_id>");
  cmd->short_help = "Partially update desired state (merge patch)";
  cmd->json = {cmdutil::ObjectOf<dm::SettingsDocument>()};
  cmd->example =
      "  tarn device settings patch fan-... -f patch.json\n"
      "  tarn device settings patch fan-... --set mode=manual --set percent=40\n"
      "  cat patch.json | tarn device settings patch fan-... -f -";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  auto& opts = cmd->MakeOptions<SettingsPatchOptions>();
  cmd->Flags().String(&opts.file, "file", "", "patch document file ('-' for stdin)").Short('f');
  cmd->Flags().StringArray(&opts.set, "set", {},
                           "set a value, e.g. --set mode=manual (repeatable)");
  cmd->Flags().String(&opts.schema, "schema", "",
                      "settings schema used with --set (default: the device's current schema)");
  cmd->Flags()
      .Bool(&opts.yes, "yes", false,
            "skip the confirmation asked when --profile uses a selector (all, @<group>)")
      .Short('y');
  // opts lives in the command object and is captured by reference, so it holds the parsed flags
  // when run is called.
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSettingsPatch(f, self, opts, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
