#include "cmd/root.h"

#include <fmt/format.h>

#include "cmd/auth/auth.h"
#include "cmd/device/device.h"
#include "cmd/skillcmd/skill.h"
#include "cmd/updatecmd/update.h"
#include "core/strings.h"
#include "output/settings.h"

namespace tarn::cmd {

namespace {

// Runs before every action: validates --output once and publishes the output settings.
Result<void> pre_run(cli::Command& cmd, const cli::Args&, output::Streams&) {
  const cli::FlagSet& globals = cmd.Root().PersistentFlags();
  std::string format = globals.GetString("output").value_or("table");
  if (format != "table" && format != "json" && format != "yaml") {
    return Fail(
        fmt::format("invalid output format {} (expected table, json or yaml)", Quote(format)));
  }
  output::SetFormat(format);
  output::SetPerProfile(globals.GetBool("per-profile").value_or(false));
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> NewRootCmd(std::function<std::string()> version) {
  auto root = std::make_unique<cli::Command>("tarn");
  root->short_help = "Command-line client for TarnOS services";
  root->long_help =
      "tarn talks to a TarnOS gateway: the local machine by default (http://127.0.0.1), or a "
      "device registered with \"tarn auth login\".";

  // No variables here: the commands that connect read these from the root's persistent set.
  cli::FlagSet& globals = root->PersistentFlags();
  globals.String(nullptr, "host", "",
                 "TarnOS gateway address, overrides the active profile (default "
                 "http://127.0.0.1, env TARN_HOST)");
  globals.String(nullptr, "token", "",
                 "access token for the Authorization header, overrides the active profile (env "
                 "TARN_TOKEN)");
  globals.String(nullptr, "profile", "",
                 "registered host(s) to use instead of the active one; comma-separated for "
                 "multiple (see \"tarn auth list\")");
  globals.Bool(nullptr, "insecure", false,
               "skip TLS certificate verification (for a gateway with a self-signed certificate)");
  globals.String(nullptr, "output", "table", "output format: table|json|yaml")
      .Short('o')
      .CompleteWith({"table", "json", "yaml"});
  globals.Bool(nullptr, "per-profile", false,
               "with multiple --profile values, show each host as its own block instead of one "
               "merged table");

  root->persistent_pre_run = pre_run;

  root->AddCommand(auth::New());
  root->AddCommand(device::New());
  root->AddCommand(skillcmd::New());
  root->AddCommand(updatecmd::New(std::move(version)));
  return root;
}

}  // namespace tarn::cmd
