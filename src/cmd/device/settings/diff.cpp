/*
 * Implements "device settings diff". It fetches one device's settings from every addressed host
 * and compares the documents with SettingsDifferences. The differing keys are printed as a table
 * with one column per host, or encoded as a list. runSettingsDiff needs at least two hosts and
 * leaves out hosts whose fetch failed, reporting those errors after the output. When differences
 * exist it returns a silenced failure with exit status 1, while exit_status_on_error maps every
 * other failure to 2. The profiles vector is built in step with the documents, so index i of each
 * difference's Values belongs to profiles[i].
 */
#include <fmt/format.h>

#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/settings/compare.h"
#include "cmd/device/settings/envelope.h"
#include "cmd/device/skeleton.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "output/encode.h"
#include "output/table.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

// The exit statuses of diff(1) and cmp(1): the hosts differ, or something went wrong.
constexpr int kSettingsDiffer = 1;
// Installed as exit_status_on_error, so any failure that does not set its own status exits with 2.
constexpr int kSettingsDiffTrouble = 2;

// [{"key": "percent", "values": {"a": 40, "b": 55}}, ...]: a profile lacking the key is left
// out of its values.
nlohmann::ordered_json differencesJSON(const std::vector<SettingsDifference>& diffs,
                                       const std::vector<std::string>& profiles) {
  // ordered_json keeps insertion order, so each values object lists hosts in profile order rather
  // than alphabetically.
  auto list = nlohmann::ordered_json::array();
  for (const auto& diff : diffs) {
    auto values = nlohmann::ordered_json::object();
    for (size_t i = 0; i < profiles.size(); ++i) {
      // Indexes diff.Values by profile position, which assumes one entry per compared document, in
      // the same order as profiles.
      if (diff.Values[i]) values[profiles[i]] = nlohmann::ordered_json(*diff.Values[i]);
    }
    list.push_back({{"key", diff.Key}, {"values", std::move(values)}});
  }
  return list;
}

void printDifferences(output::Streams& io, const std::vector<SettingsDifference>& diffs,
                      const std::vector<std::string>& profiles, const std::string& device_id) {
  // When no key differs, a single line replaces the table, e.g. "The settings of fan-1 agree on 3
  // hosts." Here 3 counts only the hosts that answered.
  if (diffs.empty()) {
    *io.out << fmt::format("The settings of {} agree on {} hosts.\n", device_id, profiles.size());
    io.out->flush();
    return;
  }
  std::vector<std::string> header{"KEY"};
  header.insert(header.end(), profiles.begin(), profiles.end());
  std::vector<std::vector<std::string>> rows;
  for (const auto& diff : diffs) {
    std::vector<std::string> row{diff.Key};
    // One cell per compared host, in the same order as the profile columns of the header.
    for (const auto& value : diff.Values) row.push_back(SettingsCell(value));
    rows.push_back(std::move(row));
  }
  output::Table(io, header, rows);
}

Result<void> runSettingsDiff(const cmdutil::Factory& f, cli::Command& cmd,
                             const std::string& device_id, output::Streams& io) {
  auto hosts = Hosts::Connect(f);
  if (!hosts) return Fail(std::move(hosts.error()));
  // Counts the addressed hosts before any request. Failed fetches can still leave fewer than two
  // documents to compare.
  if (hosts->Size() < 2) {
    return Fail(fmt::format(
        "settings diff compares hosts: give at least two profiles, e.g. --profile a,b (got {})",
        hosts->Size()));
  }
  auto results = hosts->Each([&](const http::Context& ctx, const dm::ClientWithResponses& client) {
    return getSettings(ctx, client, device_id);
  });

  // Hosts that did not answer are reported, and the others compared among themselves.
  std::vector<dm::SettingsDocument> documents;
  std::vector<std::string> profiles;
  for (const auto& result : results) {
    // A failed host is skipped here; its error is printed later by ReportErrors.
    if (result.Err) continue;
    documents.push_back(result.Value);
    profiles.push_back(result.Profile);
  }
  std::vector<SettingsDifference> diffs = SettingsDifferences(documents);
  // Structured output is always written. The table is printed only when at least two hosts
  // answered, since one document has nothing to compare against. For example, with 3 hosts of
  // which 2 fail, JSON is still encoded but no table appears.
  if (output::IsStructured(io)) {
    if (auto r = output::Encode(io, differencesJSON(diffs, profiles)); !r) return r;
  } else if (documents.size() >= 2) {
    printDifferences(io, diffs, profiles, device_id);
  }
  // Runs after the differences are written, so host errors follow the output. A failure here is
  // returned before the difference check and does not set exit status 1.
  if (auto reported = render::ReportErrors(io, results); !reported) return reported;
  if (diffs.empty()) return Ok();
  // Like diff: the differences are the output, and the exit status alone says they exist. Every
  // other failure of the command is trouble (exit_status_on_error).
  cmd.SilenceErrors();
  // Overrides exit_status_on_error, which would otherwise turn this failure into 2.
  cmd.ExitWith(kSettingsDiffer);
  return Fail(fmt::format("the settings of {} differ in {} keys", device_id, diffs.size()));
}

constexpr const char* kSettingsDiffLongHelp =
    R"(Compare a device's settings across the addressed hosts.

Prints the keys whose values are not the same on every host, one row per key with a column per
host ("-" where a host lacks the key); nested members are named by their dotted path, lists are
compared whole. With -o json|yaml the differences are a list of {"key", "values"} entries.
Hosts that cannot be asked are reported on standard error and the others compared.

Exit status: 0 when every host holds the same settings, 1 when they differ, 2 when a host could
not be compared or the command was used wrongly (as diff and cmp do).)";

}  // namespace

std::unique_ptr<cli::Command> newSettingsDiffCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("diff <device_id>");
  cmd->short_help = "Show where a device's settings differ between hosts";
  cmd->json = {cli::JSONShape{.form = cli::JSONShape::Form::kList, .keys = {"key", "values"}}
                   .SameForAnyHosts()
                   .Note("`values` maps each host's alias to its value there, leaving out a host "
                         "that lacks the key; [] when the settings agree.")};
  cmd->exit_statuses = {{0, "every host holds the same settings"},
                        {1, "the settings differ (the differences are the output)"},
                        {2, "a host could not be asked, or the command failed otherwise"}};
  cmd->long_help = kSettingsDiffLongHelp;
  cmd->example = "  tarn device settings diff fan-8086:1001-i2c0-69 --profile nas-1,nas-2,nas-3";
  // Exactly one argument is guaranteed, which makes args.at(0) in run safe to call.
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->exit_status_on_error = kSettingsDiffTrouble;
  cmd->run = [&f](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSettingsDiff(f, self, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
