/*
 * Implements "device events". Flags fill an EventsOptions owned by the command, and the run action
 * turns those options into a GetEventsParams query. RunVerb then sends the query to each addressed
 * host and renders the results as a table of rows built by eventsToRows. The time options are
 * parsed first, so a malformed --from or --to fails before any host is contacted.
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/events/rows.h"
#include "cmd/device/skeleton.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "core/strings.h"

namespace tarn::cmd::device {

namespace {

// These are the flag values as parsed, where an empty string or a zero limit means the option was
// not given.
struct EventsOptions {
  std::string from;
  std::string to;
  std::string severity;
  int limit = 0;
};

// The query of the options. The window's defaults and the record limit are the host's: an
// option left at its default sends nothing.
Result<dm::GetEventsParams> eventsParams(const EventsOptions& opts) {
  dm::GetEventsParams params;
  // Each bound is sent only when given, and a value that ParseRFC3339 rejects returns an error
  // that names the flag and quotes the input.
  if (!opts.from.empty()) {
    auto from = ParseRFC3339(opts.from);
    if (!from) return Fail(Error::Format("invalid --from {} (expected RFC3339)", Quote(opts.from)));
    params.From = *from;
  }
  if (!opts.to.empty()) {
    auto to = ParseRFC3339(opts.to);
    if (!to) return Fail(Error::Format("invalid --to {} (expected RFC3339)", Quote(opts.to)));
    params.To = *to;
  }
  if (!opts.severity.empty()) params.Severity = opts.severity;
  // A zero or negative --limit is treated as not given, so the host's default applies.
  if (opts.limit > 0) params.Limit = opts.limit;
  return params;
}

Result<void> runEvents(const cmdutil::Factory& f, cli::Command& cmd, const EventsOptions& opts,
                       output::Streams& io) {
  // Checked before any profile is resolved, so a bad time fails without touching the network.
  auto params = eventsParams(opts);
  if (!params) return Fail(std::move(params.error()));
  return RunVerb(
      f, cmd, io,
      [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
        // FromResponse is given the JSON200 member and its Data member, which it uses to pick the
        // event list out of each host's reply.
        return FromResponse(client.GetEventsWithResponse(ctx, *params),
                            &dm::GetEventsHTTPResponse::JSON200, &dm::GetEventsResponse::Data);
      },
      [](output::Streams& io, const auto& results) {
        return render::Table(io, results, {"TIME", "SEVERITY", "EVENT", "DETAILS"}, eventsToRows,
                             "No events in the window.");
      });
}

}  // namespace

std::unique_ptr<cli::Command> newEventsCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("events");
  cmd->short_help = "Query archived device events (fan stalls, disk failures, provider lifecycle)";
  cmd->json = {cmdutil::ListOf<dm::EventRecord>()};
  cmd->example =
      "  tarn device events\n"
      "  tarn device events --severity alert --from 2026-07-01T00:00:00Z";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  // The options live inside the command, and the run lambda captures both them and the Factory by
  // reference, so both must outlive the command.
  auto& opts = cmd->MakeOptions<EventsOptions>();
  cmd->Flags().String(&opts.from, "from", "", "inclusive start (RFC3339); default 7 days ago");
  cmd->Flags().String(&opts.to, "to", "", "inclusive end (RFC3339); default now");
  cmd->Flags().String(&opts.severity, "severity", "", "filter: alert | warning | info");
  cmd->Flags().Int(&opts.limit, "limit", 0,
                   "keep only the newest N records in the window (server default 500)");
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args&, output::Streams& io) {
    return runEvents(f, self, opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
