/*
 * Implements "device settings describe". It finds a settings schema id, either from --schema or
 * from the first "settings" capability of a device fetched from the host. It then fetches that
 * schema and renders its fields as a table. runSettingsDescribe first checks that exactly one of
 * the device argument and the flag was given. It then hands RunVerb a fetch lambda and a render
 * lambda. settingsSchemaOfDevice is called only from the fetch, and only when no flag was given.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/settings/schema_rows.h"
#include "cmd/device/skeleton.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

struct SettingsDescribeOptions {
  // Bound to --schema. An empty value means the id is resolved from the device argument instead.
  std::string schema;
};

// The settings schema id a device advertises: the schema of its first "settings" capability
// that names one.
Result<std::string> settingsSchemaOfDevice(const http::Context& ctx,
                                           const dm::ClientWithResponses& client,
                                           const std::string& device_id) {
  auto device = FromResponse(client.GetDeviceWithResponse(ctx, device_id),
                             &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
  // A failed device fetch ends the lookup with that fetch's error.
  if (!device) return Fail(std::move(device.error()));
  if (device->Capabilities) {
    for (const dm::CapabilityDescriptor& capability : *device->Capabilities) {
      // A settings capability with a missing or empty schema is skipped, so a later settings
      // capability can still supply the id.
      if (capability.Name == "settings" && capability.Schema && !capability.Schema->empty()) {
        return *capability.Schema;
      }
    }
  }
  // Also reached when the device lists no capabilities at all.
  return Fail(Error::Format("device {} does not advertise a settings capability", device_id));
}

Result<void> runSettingsDescribe(const cmdutil::Factory& f, cli::Command& cmd,
                                 const SettingsDescribeOptions& opts, const cli::Args& args,
                                 output::Streams& io) {
  // The comparison is true when both inputs are empty or both are given, and both cases fail. For
  // example, args ["fan-1"] with --schema set gives false == false, so the call fails.
  if (args.empty() == opts.schema.empty()) return Fail("provide either a device_id or --schema");
  return RunVerb(
      f, cmd, io,
      [&](const http::Context& ctx,
          const dm::ClientWithResponses& client) -> Result<dm::SettingsSchema> {
        // A local copy lets the lambda replace the id with the advertised one without changing
        // opts.
        std::string schema_id = opts.schema;
        if (schema_id.empty()) {
          auto advertised = settingsSchemaOfDevice(ctx, client, args.front());
          if (!advertised) return Fail(std::move(advertised.error()));
          schema_id = std::move(*advertised);
        }
        return FromResponse(client.GetSettingsSchemaWithResponse(ctx, schema_id),
                            &dm::GetSettingsSchemaHTTPResponse::JSON200,
                            &dm::GetSettingsSchemaResponse::Data);
      },
      [](output::Streams& io, const auto& results) {
        // Each fetched schema becomes rows through settingsSchemaToRows, under these four column
        // headers.
        return render::Table(io, results, {"FIELD", "TYPE", "CONSTRAINTS", "DESCRIPTION"},
                             settingsSchemaToRows, "No fields declared.");
      });
}

}  // namespace

std::unique_ptr<cli::Command> newSettingsDescribeCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("describe <device_id>");
  cmd->short_help = "Describe the fields a device's settings schema accepts";
  cmd->json = {cmdutil::ObjectOf<dm::SettingsSchema>()};
  cmd->long_help =
      "Fetches the settings value-schema advertised by the device's settings\n"
      "capability and renders every field with its type, constraints and\n"
      "description. Use --schema to look a schema id up directly without a\n"
      "device.";
  cmd->example =
      "  tarn device settings describe fan-8086:1001-i2c0-69\n"
      "  tarn device settings describe --schema fan.settings.v1";
  // Zero arguments are allowed here because --schema can replace the device. The one-or-the-other
  // rule is enforced in runSettingsDescribe.
  cmd->args = cmdutil::WithUsageOnError(cli::MaximumNArgs(1));
  auto& opts = cmd->MakeOptions<SettingsDescribeOptions>();
  cmd->Flags().String(&opts.schema, "schema", "",
                      "describe this schema id directly instead of resolving it from a device");
  // Captures f and opts by reference. opts lives in cmd through MakeOptions and is filled by flag
  // parsing before run is called.
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSettingsDescribe(f, self, opts, args, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
