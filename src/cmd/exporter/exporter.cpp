/*
 * Defines the "exporter" command. Flags fill ExporterOptions, and runExporter validates them,
 * refuses the global --host/--token, and packs the probe limits into ProbeOptions. It then either
 * writes one textfile per selected profile and returns, or hands the listen address to Serve.
 */
#include "cmd/exporter/exporter.h"

#include "cli/args.h"
#include "cmd/exporter/serve.h"
#include "cmd/exporter/textfile.h"
#include "cmdutil/usage.h"
#include "config/resolve.h"

namespace tarn::cmd::exporter {

namespace {

struct ExporterOptions {
  // Loopback by default; a non-loopback address exposes the server to the network.
  std::string listen = "127.0.0.1:9866";
  std::string textfile;
  tarn::Duration timeout = std::chrono::seconds(10);
  // Subtracted from the scraper's advertised timeout, so 500ms leaves that much margin for the
  // answer to arrive.
  tarn::Duration timeout_offset = std::chrono::milliseconds(500);
  int in_flight = 4;
};

constexpr const char* kExporterLongHelp =
    "Serves the telemetry of the hosts in tarn's configuration to Prometheus, in the multi-target "
    "pattern: Prometheus scrapes /probe?target=<profile alias> (its relabelling turns each target "
    "into the alias), and the exporter asks that profile's host for its devices and their current "
    "telemetry, with a bounded number of requests in flight, before the scrape's deadline.\n"
    "A target that is not a configured profile is refused (400) and nothing is sent. /metrics "
    "shows the exporter's own metrics and / lists the targets.\n"
    "With --textfile DIR it probes once and writes DIR/tarn_<alias>.prom per profile (every "
    "profile, or those of --profile) for node_exporter's textfile collector.";

Result<void> runExporter(const cmdutil::Factory& f, const ExporterOptions& opts,
                         output::Streams& io) {
  // Checks run in order, and the first failure is the only one reported.
  if (opts.in_flight < 1) return Fail(Error("--in-flight must be at least 1"));
  if (opts.timeout <= tarn::Duration::zero()) return Fail(Error("--timeout must be positive"));
  if (opts.timeout_offset < tarn::Duration::zero()) {
    return Fail(Error("--timeout-offset must not be negative"));
  }
  // Either flag alone is refused, since targets are resolved from configured profiles only.
  if (!f.globals.host.empty() || !f.globals.token.empty()) {
    return Fail(
        Error("--host/--token cannot be used with exporter: it probes configured "
              "profiles only"));
  }
  ProbeOptions probe{opts.timeout, opts.timeout_offset, opts.in_flight};
  if (!opts.textfile.empty()) {
    // The --profile value is split into a list; the long help gives an empty selection as every
    // profile.
    return WriteTextfiles(f, io, opts.textfile, config::splitProfileList(f.globals.profile), probe);
  }
  // Reached only when --textfile is empty.
  return Serve(f, io, opts.listen, probe);
}

}  // namespace

std::unique_ptr<cli::Command> New(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("exporter");
  cmd->short_help = "Serve the hosts' telemetry to Prometheus";
  cmd->long_help = kExporterLongHelp;
  cmd->example =
      "  tarn exporter\n"
      "  tarn exporter --listen 127.0.0.1:9866 --timeout 15s\n"
      "  tarn exporter --textfile /var/lib/node_exporter/textfile --profile rack1,rack2";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  auto& opts = cmd->MakeOptions<ExporterOptions>();
  cmd->Flags().String(&opts.listen, "listen", opts.listen,
                      "address and port to serve on (a non-loopback address serves the network)");
  cmd->Flags().String(&opts.textfile, "textfile", "",
                      "write DIR/tarn_<alias>.prom once per profile and exit (node_exporter)");
  cmd->Flags().Duration(&opts.timeout, "timeout", opts.timeout,
                        "probe deadline when the scraper sends no "
                        "X-Prometheus-Scrape-Timeout-Seconds");
  cmd->Flags().Duration(&opts.timeout_offset, "timeout-offset", opts.timeout_offset,
                        "taken off the scraper's timeout, so the answer arrives in time");
  cmd->Flags().Int(&opts.in_flight, "in-flight", opts.in_flight,
                   "requests in flight per probe of a host");
  // Command and args are ignored here because NoArgs already rejects any positional argument.
  cmd->run = [&f, &opts](cli::Command&, const cli::Args&, output::Streams& io) {
    return runExporter(f, opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::exporter
