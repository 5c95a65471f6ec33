/*
 * Builds the command tree. The global flags write into the factory's GlobalOptions, and a
 * persistent pre-run hook turns the parsed values into settings for the streams, HTTP clients and
 * trace before any action runs. The subcommand groups all receive the same factory. setUpJQ
 * compiles a --jq program once and installs it as the streams' filter, and only for commands that
 * declare a JSON document.
 */
#include "cmd/root.h"

#include <fmt/format.h>

#include <string_view>

#include "cmd/auth/auth.h"
#include "cmd/device/device.h"
#include "cmd/exporter/exporter.h"
#include "cmd/skillcmd/skill.h"
#include "cmd/updatecmd/update.h"
#include "cmdutil/profile_completion.h"
#include "core/strings.h"
#include "output/jq/filter.h"

namespace tarn::cmd {

namespace {

// The filter of --jq for the running command: compiled once here, run on every document the
// command writes. A command that declares no JSON document (result lines, progress, a server)
// refuses --jq rather than ignore it. A compile error is a usage error that names the program.
Result<void> setUpJQ(const std::string& program, const cli::Command& cmd, output::Streams& io) {
  // This check comes before the jq library is loaded, so such a command gets this message even
  // when jq could not load.
  if (cmd.json.empty()) {
    return Fail(
        fmt::format("{} doesn't support --jq (it prints no JSON document)", cmd.CommandPath()));
  }
  // A load failure is returned as it is, without the "invalid --jq expression" wrapping that
  // compile errors get.
  if (auto loaded = output::jq::Load(); !loaded) return loaded;
  auto filter = output::jq::Compile(program);
  if (!filter) {
    return Fail(
        Error::Wrapf(std::move(filter.error()), "invalid --jq expression {}: {}", Quote(program)));
  }
  // The compiled filter is moved into the closure, so the streams own it for the rest of the run
  // and pass every JSON document through it.
  io.filter = [filter = std::move(*filter)](std::string_view json, std::ostream& out) {
    return filter->Run(json, out);
  };
  return Ok();
}

// Runs before every action: reads the run's settings once (validating --output, --parallel,
// --debug, --request-timeout and --jq), hands the presentation ones to the streams (with the
// compiled --jq filter), the exchange limits to the HTTP clients, and starts the trace.
Result<void> preRun(cmdutil::Factory& f, cli::Command& cmd, output::Streams& io) {
  // A failed read stops the run before any action, with the streams and f.settings left untouched.
  auto settings = f.ReadSettings(f, cmd.Root());
  if (!settings) return Fail(std::move(settings.error()));
  f.settings = std::move(*settings);
  io.format = f.settings.output;
  io.per_profile = f.settings.per_profile;
  if (f.settings.jq) {
    if (auto r = setUpJQ(*f.settings.jq, cmd, io); !r) return r;
  }
  // Both hooks are optional and skipped when unset. The trace starts only for a debug level above
  // 0, so the default 0 runs untraced.
  if (f.LimitExchanges) f.LimitExchanges(f.settings.exchange_limits);
  if (f.settings.debug > 0 && f.StartTrace) f.StartTrace(f.settings.debug, io);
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
              "multiple, @<group> for a host group, all for every registered host (see \"tarn "
              "auth list\" and \"tarn auth group ls\")")
      .CompleteWithFunc([&f](cli::Command&, std::string_view word) {
        // The completion reads the configuration file on each request and completes the word typed
        // so far. It captures f by reference, like the pre-run hook.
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
  // A bare --debug takes the optional value "1", while --debug=2 gives 2.
  globals
      .Int(&g.debug, "debug", 0,
           "trace every HTTP exchange on stderr (method, URL, status, time, bytes); --debug=2 "
           "adds the headers, credentials hidden (env TARN_DEBUG)")
      .OptionalValue("1");
  globals.Int(&g.parallel, "parallel", 1,
              "with multiple --profile values, ask up to N hosts at once (same output, in profile "
              "order)");
  globals.String(&g.jq, "jq", "",
                 "filter JSON output with a jq expression (implies -o json): each result on its "
                 "own line, strings raw, other values as compact JSON; a command that prints no "
                 "JSON document refuses it");
  // A zero duration is the default and means no limit.
  globals.Duration(&g.request_timeout, "request-timeout", Duration::zero(),
                   "give up on any HTTP exchange that takes longer than this, e.g. 30s (default "
                   "no limit, env TARN_REQUEST_TIMEOUT)");

  // The hook is set on the root as a persistent hook, so it runs before the action of every
  // subcommand beneath it.
  root->persistent_pre_run = [&f](cli::Command& cmd, const cli::Args&, output::Streams& io) {
    return preRun(f, cmd, io);
  };

  root->AddCommand(auth::New(f));
  root->AddCommand(device::New(f));
  root->AddCommand(exporter::New(f));
  root->AddCommand(skillcmd::New(f));
  root->AddCommand(updatecmd::New(f));
  return root;
}

}  // namespace tarn::cmd
