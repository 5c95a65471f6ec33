/*
 * Defines the `device telemetry` command. Its flags fill one options struct, a validator rejects
 * the argument count and flag combinations before any connection, and runTelemetry connects to the
 * hosts and takes one of four paths. --history with --watch goes to the live feed, and --history
 * with --plot goes to the sparkline view unless -o json|yaml is chosen. --history alone goes to
 * the history table or document. Otherwise the current sample of every host is shown as a metric
 * table with a footer of schema and update time.
 */
#include "cmd/device/views/telemetry.h"

#include <fmt/format.h>

#include <chrono>

#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/telemetry/history.h"
#include "cmd/device/telemetry/history_plot.h"
#include "cmd/device/telemetry/history_query.h"
#include "cmd/device/telemetry/history_watch.h"
#include "cmd/device/telemetry/plot.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "core/rfc3339.h"
#include "core/strings.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

// The values the flags write into; the instance comes from MakeOptions on the command, and both
// the validator and the run callback read it by reference.
struct TelemetryOptions {
  bool history = false;
  // Filled by --from, --to, --limit, --minutes and --order.
  HistoryOptions window;
  bool watch = false;
  // The poll interval of --watch, 5 seconds unless --interval is given.
  Duration interval = std::chrono::seconds(5);
  bool plot = false;
};

using SampleResults = std::vector<render::HostResult<dm::DeviceTelemetry>>;

// The count first, then the combinations that only --watch rules out; all before any
// connection, with the usage on failure.
cli::ArgsValidator telemetryArgs(const TelemetryOptions& opts) {
  return cmdutil::WithUsageOnError(
      [&opts](cli::Command& cmd, const cli::Args& args) -> Result<void> {
        if (auto r = cli::ExactArgs(1)(cmd, args); !r) return r;
        // The plot rules come before the early return below, so they hold with or without --watch.
        if (opts.plot && !opts.history) return Fail("--plot requires --history");
        if (opts.plot && opts.watch) return Fail("--plot cannot be combined with --watch");
        if (!opts.watch) return Ok();
        if (!opts.history) return Fail("--watch/-w requires --history");
        // Only the literal "desc" is rejected; "asc" and the empty default pass.
        if (opts.window.order == "desc") {
          return Fail(
              "--order desc is incompatible with --watch (a live feed always grows oldest-first)");
        }
        // count() is in the Duration's own unit, so this rules out zero and negative intervals.
        if (opts.interval.count() < 1) return Fail("--interval must be positive");
        return Ok();
      });
}

// The lines under the current-sample table: schema, update time and invalid metrics.
void sampleFooter(output::Streams& io, const SampleResults& results) {
  // With one host the footer is unlabelled; with several, each successful host gets its own lines
  // prefixed by its profile, and failed hosts are skipped.
  if (results.size() == 1) {
    const dm::DeviceTelemetry& sample = results.front().Value;
    *io.out << fmt::format("\nschema: {}  updated: {}\n", sample.Schema,
                           FormatLocal(sample.UpdatedAt));
    if (sample.InvalidMetrics && !sample.InvalidMetrics->empty()) {
      *io.out << "invalid: " << Join(*sample.InvalidMetrics, ", ") << '\n';
    }
  } else {
    for (const auto& result : results) {
      if (result.Err) continue;
      const dm::DeviceTelemetry& sample = result.Value;
      *io.out << fmt::format("\n{}: schema={} updated={}\n", result.Profile, sample.Schema,
                             FormatLocal(sample.UpdatedAt));
      if (sample.InvalidMetrics && !sample.InvalidMetrics->empty()) {
        *io.out << result.Profile << ": invalid: " << Join(*sample.InvalidMetrics, ", ") << '\n';
      }
    }
  }
  io.out->flush();
}

Result<void> runCurrent(cli::Command& cmd, output::Streams& io, const Hosts& hosts,
                        const std::string& device_id) {
  SampleResults results =
      hosts.Each([&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        return FromResponse(client.GetDeviceTelemetryWithResponse(ctx, device_id),
                            &dm::GetDeviceTelemetryHTTPResponse::JSON200,
                            &dm::GetDeviceTelemetryResponse::Data);
      });
  return Show(cmd, io, results, [](output::Streams& io, const SampleResults& results) {
    // The table is rendered first and its result is returned after the footer, so the hosts that
    // answered still get their footer lines.
    Result<void> rendered = render::Table(
        io, results, {"METRIC", "VALUE"},
        [&](const dm::DeviceTelemetry& sample) { return telemetryToRows(io.color, sample); },
        "No metrics reported.");
    // A single failed host has no sample to describe, and sampleFooter's one-host branch reads the
    // value without checking for an error, so the footer is skipped here.
    if (results.size() == 1 && results.front().Err) return rendered;
    sampleFooter(io, results);
    return rendered;
  });
}

Result<void> runTelemetry(const cmdutil::Factory& f, cli::Command& cmd,
                          const TelemetryOptions& opts, const std::string& device_id,
                          output::Streams& io) {
  auto hosts = Hosts::Connect(f);
  if (!hosts) return Fail(std::move(hosts.error()));
  // Watch is checked first; its refusal of json/yaml happens in watchTelemetryHistory rather than
  // in telemetryArgs.
  if (opts.history && opts.watch) {
    return watchTelemetryHistory(io, hosts->Context(), *f.clock, hosts->Clients(), device_id,
                                 opts.window, opts.interval);
  }
  // The plot is a human view; -o json|yaml still gives the window's document.
  if (opts.history && opts.plot && !output::IsStructured(io)) {
    // Whether the plot draws with Unicode is decided by Utf8Locale from the environment lookup
    // f.Getenv.
    return RunTelemetryPlot(io, *hosts, device_id, opts.window, Utf8Locale(f.Getenv));
  }
  if (opts.history) return runTelemetryHistory(cmd, io, *hosts, device_id, opts.window);
  return runCurrent(cmd, io, *hosts, device_id);
}

}  // namespace

std::unique_ptr<cli::Command> newTelemetryCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("telemetry <device_id>");
  cmd->short_help = "Get current observed state, or recent history with --history";
  cmd->example =
      "  tarn device telemetry fan-...\n"
      "  tarn device telemetry fan-... --history --minutes 30\n"
      "  tarn device telemetry fan-... --history --watch";
  // The json help describes both shapes: one telemetry object for the current sample, or a list of
  // points with --history.
  cmd->json = {cmdutil::ObjectOf<dm::DeviceTelemetry>(), cmdutil::ListOf<dm::TelemetryPoint>()
                                                             .When("with --history")
                                                             .Note("--watch refuses -o json.")};
  auto& opts = cmd->MakeOptions<TelemetryOptions>();
  auto& flags = cmd->Flags();
  flags.Bool(&opts.history, "history", false, "fetch recent history instead of the current sample");
  flags.String(&opts.window.from, "from", "",
               "history window start (RFC3339, e.g. 2026-07-22T10:00:00Z)");
  flags.String(&opts.window.to, "to", "", "history window end (RFC3339, defaults to now)");
  flags.Int(&opts.window.limit, "limit", 0, "max points returned, newest kept (default 1440)");
  flags.Int(&opts.window.minutes, "minutes", 0,
            "window back from now in minutes (deprecated shorthand for --from)");
  flags.String(&opts.window.order, "order", "",
               "chronological order of returned points: asc|desc (default asc)");
  flags
      .Bool(&opts.watch, "watch", false,
            "with --history, keep polling and append new points as they arrive (requires "
            "--history, exactly one profile)")
      .Short('w');
  flags.Duration(&opts.interval, "interval", std::chrono::seconds(5), "poll interval for --watch");
  flags.Bool(&opts.plot, "plot", false,
             "with --history, draw each metric as a sparkline with its minimum, maximum and last "
             "value instead of the table");
  cmd->args = telemetryArgs(opts);
  // The callback captures the factory and the options by reference, so both must outlive the
  // command; args.at(0) is the single argument that telemetryArgs requires.
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runTelemetry(f, self, opts, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
