#include "cmd/root.h"

#include <fmt/format.h>

#include "cmd/auth/auth.h"
#include "cmd/device/device.h"
#include "cmd/skillcmd/skill.h"
#include "cmd/updatecmd/update.h"
#include "cmdutil/profile_completion.h"
#include "core/strings.h"
#include "output/settings.h"
#include "render/parallel.h"

namespace tarn::cmd {

namespace {

// The trace level: an explicit --debug wins; otherwise TARN_DEBUG, where "2" adds headers and
// any other value but "" and "0" means one line per exchange.
Result<int> debug_level(const cmdutil::Factory& f, cli::Command& cmd) {
  if (cmd.Root().PersistentFlags().Changed("debug")) {
    int level = f.globals.debug;
    if (level < 0 || level > 2) {
      return Fail(fmt::format("invalid --debug level {} (expected 0, 1 or 2)", level));
    }
    return level;
  }
  std::optional<std::string> env = f.Getenv ? f.Getenv("TARN_DEBUG") : std::nullopt;
  if (!env || env->empty() || *env == "0") return 0;
  return *env == "2" ? 2 : 1;
}

// Runs before every action: validates --output once and publishes the output settings.
Result<void> pre_run(cmdutil::Factory& f, cli::Command& cmd, output::Streams& io) {
  cmdutil::GlobalOptions& globals = f.globals;
  const std::string& format = globals.output;
  if (format != "table" && format != "json" && format != "yaml") {
    return Fail(
        fmt::format("invalid output format {} (expected table, json or yaml)", Quote(format)));
  }
  if (globals.parallel < 1) {
    return Fail(fmt::format("invalid --parallel {} (expected 1 or more)", globals.parallel));
  }
  auto debug = debug_level(f, cmd);
  if (!debug) return Fail(std::move(debug.error()));
  globals.insecure_given = cmd.Root().PersistentFlags().Changed("insecure");
  output::SetFormat(format);
  output::SetPerProfile(globals.per_profile);
  render::SetParallel(globals.parallel);
  if (*debug > 0 && f.StartTrace) f.StartTrace(*debug, io);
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
  globals
      .String(&g.profile, "profile", "",
              "registered host(s) to use instead of the active one; comma-separated for "
              "multiple (see \"tarn auth list\")")
      .CompleteWithFunc([&f](cli::Command&, std::string_view word) {
        return cmdutil::CompleteProfileList(f.config_path, word);
      });
  globals.Bool(&g.insecure, "insecure", false,
               "skip TLS certificate verification (for a gateway with a self-signed certificate)");
  globals.String(&g.output, "output", "table", "output format: table|json|yaml")
      .Short('o')
      .CompleteWith({"table", "json", "yaml"});
  globals.Bool(&g.per_profile, "per-profile", false,
               "with multiple --profile values, show each host as its own block instead of one "
               "merged table");
  globals
      .Int(&g.debug, "debug", 0,
           "trace every HTTP exchange on stderr (method, URL, status, time, bytes); --debug=2 "
           "adds the headers, credentials hidden (env TARN_DEBUG)")
      .OptionalValue("1");
  globals.Int(&g.parallel, "parallel", 1,
              "with multiple --profile values, ask up to N hosts at once (same output, in profile "
              "order)");

  root->persistent_pre_run = [&f](cli::Command& cmd, const cli::Args&, output::Streams& io) {
    return pre_run(f, cmd, io);
  };

  root->AddCommand(auth::New(f));
  root->AddCommand(device::New(f));
  root->AddCommand(skillcmd::New(f));
  root->AddCommand(updatecmd::New(f));
  return root;
}

}  // namespace tarn::cmd
