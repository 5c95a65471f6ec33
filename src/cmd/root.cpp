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
Result<void> pre_run(cmdutil::GlobalOptions& globals, cli::Command& cmd) {
  const std::string& format = globals.output;
  if (format != "table" && format != "json" && format != "yaml") {
    return Fail(
        fmt::format("invalid output format {} (expected table, json or yaml)", Quote(format)));
  }
  globals.insecure_given = cmd.Root().PersistentFlags().Changed("insecure");
  output::SetFormat(format);
  output::SetPerProfile(globals.per_profile);
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> NewRootCmd(cmdutil::Factory& f) {
  auto root = std::make_unique<cli::Command>("tarn");
  root->short_help = "Command-line client for TarnOS services";
  root->long_help =
      "tarn talks to a TarnOS gateway: the local machine by default (http://127.0.0.1), or a "
      "device registered with \"tarn auth login\".";

  cmdutil::GlobalOptions& g = f.globals;
  cli::FlagSet& globals = root->PersistentFlags();
  globals.String(&g.host, "host", "",
                 "TarnOS gateway address, overrides the active profile (default "
                 "http://127.0.0.1, env TARN_HOST)");
  globals.String(&g.token, "token", "",
                 "access token for the Authorization header, overrides the active profile (env "
                 "TARN_TOKEN)");
  globals.String(&g.profile, "profile", "",
                 "registered host(s) to use instead of the active one; comma-separated for "
                 "multiple (see \"tarn auth list\")");
  globals.Bool(&g.insecure, "insecure", false,
               "skip TLS certificate verification (for a gateway with a self-signed certificate)");
  globals.String(&g.output, "output", "table", "output format: table|json|yaml")
      .Short('o')
      .CompleteWith({"table", "json", "yaml"});
  globals.Bool(&g.per_profile, "per-profile", false,
               "with multiple --profile values, show each host as its own block instead of one "
               "merged table");

  root->persistent_pre_run = [&g](cli::Command& cmd, const cli::Args&, output::Streams&) {
    return pre_run(g, cmd);
  };

  root->AddCommand(auth::New(f));
  root->AddCommand(device::New(f));
  root->AddCommand(skillcmd::New(f));
  root->AddCommand(updatecmd::New(f));
  return root;
}

}  // namespace tarn::cmd
