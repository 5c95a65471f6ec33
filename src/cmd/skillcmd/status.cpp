/*
 * Reports, for each skills directory, which skill version is installed and how it compares with
 * the portal's latest release, as a table or as a JSON list of statusRow. runStatus asks the
 * portal once and then classifies every directory against that single answer with rowFor.
 */
#include "api/codec/json_codec.h"
#include "cli/args.h"
#include "cmd/skillcmd/commands.h"
#include "cmd/skillcmd/targets.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "output/table.h"
#include "portal/portal.h"

namespace tarn::cmd::skillcmd {

// One line of the status report.
struct statusRow {
  std::string Directory;
  std::string Installed;  // "-" when nothing is installed
  std::string Remote;     // the latest version, or "unreachable"
  std::string State;      // not-installed, up-to-date, installed or outdated
};
// Maps each field to a lower-case JSON key, all of them required, in the same order as the table
// columns.
constexpr auto JSONMembers(api::codec::Tag<statusRow>) {
  namespace c = api::codec;
  using R = statusRow;
  return c::Record<R>("statusRow", c::Required("directory", &R::Directory),
                      c::Required("installed", &R::Installed), c::Required("remote", &R::Remote),
                      c::Required("state", &R::State));
}

namespace {

// The latest release's version, or "unreachable" when the portal cannot tell: status reports
// what is installed even offline.
std::string remoteVersion(const portal::Client& portal, const http::Context& ctx) {
  auto latest = portal.Latest(ctx);
  return latest ? *latest : "unreachable";
}

statusRow rowFor(const std::string& dir, const std::string& remote) {
  std::string installed = installedVersion(dir);
  // The checks run in order. Nothing installed wins even when the portal is unreachable, and an
  // installed "unknown" against a reachable "v2" falls through to outdated.
  if (installed.empty()) return {dir, "-", remote, "not-installed"};
  if (installed == remote) return {dir, installed, remote, "up-to-date"};
  if (remote == "unreachable") return {dir, installed, remote, "installed"};
  return {dir, installed, remote, "outdated"};
}

}  // namespace

std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("status");
  cmd->short_help = "Show installed skill versions vs the latest release";
  // A single list shape that is the same however many hosts are named.
  cmd->json = {cmdutil::ListOf<statusRow>().SameForAnyHosts()};
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = [&f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runStatus(f, io);
  };
  return cmd;
}

Result<void> runStatus(const cmdutil::Factory& f, output::Streams& io) {
  portal::Client portal(f.HTTPClient(false), portal::BaseFromEnv(f.Getenv));
  std::string remote = remoteVersion(portal, http::Context::Background());

  std::string home = f.Getenv("HOME").value_or("");
  std::vector<std::string> dirs = detectTargets(home);
  // When no agent directory is detected, every known target is still reported; with HOME unset or
  // empty there are no rows at all.
  if (dirs.empty()) {
    for (const auto& [agent, dir] : knownTargets(home)) dirs.push_back(dir);
  }
  std::vector<statusRow> rows;
  for (const std::string& dir : dirs) rows.push_back(rowFor(dir, remote));

  if (output::IsStructured(io)) return output::Encode(io, api::codec::ToJSON(rows));
  std::vector<std::vector<std::string>> cells;
  for (const statusRow& r : rows) cells.push_back({r.Directory, r.Installed, r.Remote, r.State});
  // The Remote field appears under the LATEST heading, while JSON keeps the key remote.
  output::Table(io, {"DIRECTORY", "INSTALLED", "LATEST", "STATE"}, cells);
  return Ok();
}

}  // namespace tarn::cmd::skillcmd
