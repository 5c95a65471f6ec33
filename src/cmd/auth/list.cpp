/*
 * Lists the registered profiles as a table or as JSON and tags each with the groups that name it.
 * When no profile uses the local alias, this machine is probed and, if it answers, added last as
 * an unsaved discovered entry. Both files are read without a lock. In the table, "*" marks the
 * current profile and "+" the discovered one, and a GROUPS column appears only when some row has
 * groups.
 */
#include <vector>

#include "cli/args.h"
#include "cmd/auth/commands.h"
#include "cmd/auth/records.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "config/file.h"
#include "config/groups.h"
#include "config/resolve.h"
#include "core/strings.h"
#include "http/url.h"
#include "identity/probe.h"
#include "output/color.h"
#include "output/encode.h"
#include "output/table.h"

namespace tarn::cmd::auth {

namespace {

// This machine, when it runs TarnOS and is not registered as "local"; a failed probe is no
// error, the machine is simply not offered.
std::optional<entry> discoverThisMachine(const http::Client& client) {
  // The probe runs with a background context. Any failure yields no entry rather than an error.
  auto info = identity::Probe(client, http::Context::Background(), "127.0.0.1");
  if (!info) return std::nullopt;
  return entry{.Alias = std::string(config::kLocalAlias),
               .Host = std::string(config::kDefaultHost),
               .DeviceName = UnlessEmpty(info->DeviceName),
               .DeviceModel = UnlessEmpty(info->DeviceModel),
               .Discovered = true};
}

void printTable(const std::vector<entry>& entries, output::Streams& io) {
  std::vector<std::vector<std::string>> rows;
  bool discovered = false;
  bool grouped = false;
  // A first pass decides whether the GROUPS column exists, so that every row has the same number
  // of cells as the headers.
  for (const entry& e : entries) grouped = grouped || e.Groups.has_value();
  for (const entry& e : entries) {
    // Active is tested first. A discovered entry is built without Active, so it shows "+".
    std::string marker = e.Active ? "*" : e.Discovered ? "+" : "";
    std::string device = e.DeviceName.value_or("");
    // For example, name "Kitchen" and model "T2" give "Kitchen (T2)". A model without a name gives
    // " (T2)".
    if (e.DeviceModel) device += " (" + *e.DeviceModel + ")";
    rows.push_back({marker, e.Alias, e.Host, device});
    // The column is there only once a group is.
    if (grouped) rows.back().push_back(e.Groups ? Join(*e.Groups, ",") : "");
    discovered = discovered || e.Discovered.value_or(false);
  }
  std::vector<std::string> headers{"", "ALIAS", "HOST", "DEVICE"};
  if (grouped) headers.emplace_back("GROUPS");
  output::Table(io, headers, rows);
  // The legend for "+" is printed only when a discovered row is actually present.
  if (discovered) {
    *io.out << io.color.Yellow(
                   "+ discovered, not saved \u2014 \"tarn auth login 127.0.0.1\" to add it")
            << '\n';
  }
  io.out->flush();
}

Result<void> runList(const http::NewClientFunc& clients, const std::string& config_path,
                     output::Streams& io) {
  auto file = config::Load(config_path);
  if (!file) return Fail(file.error());
  auto groups = config::LoadGroups(config_path);
  if (!groups) return Fail(groups.error());
  std::vector<entry> entries;
  for (const auto& [alias, profile] : file->Profiles) {
    entries.push_back(entry{.Alias = alias,
                            .Active = alias == file->Current,
                            .Host = http::RedactURL(profile.Host),
                            .Username = UnlessEmpty(profile.Username),
                            .DeviceName = UnlessEmpty(profile.DeviceName),
                            .DeviceModel = UnlessEmpty(profile.DeviceModel),
                            .HasToken = !profile.Token.empty(),
                            .Insecure = OnlyIfTrue(profile.Insecure)});
    // Groups stays unset for a profile that no group lists, so the JSON omits the key and the
    // table shows an empty cell.
    if (auto names = config::GroupsOf(*groups, alias); !names.empty()) {
      entries.back().Groups = std::move(names);
    }
  }
  // The probe also runs for structured output, so the JSON can contain an entry with "discovered":
  // true.
  if (!file->Profiles.contains(std::string(config::kLocalAlias))) {
    // The argument false requests the client without the insecure setting.
    if (auto local = discoverThisMachine(*clients(false))) entries.push_back(*local);
  }
  if (output::IsStructured(io)) return output::Encode(io, ToJSON(entries));
  // Structured output of no hosts has already been encoded as an empty list. Only the table form
  // gets this hint.
  if (entries.empty()) {
    *io.out << "No registered hosts. Add one with \"tarn auth login <address>\".\n" << std::flush;
    return Ok();
  }
  printTable(entries, io);
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newListCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("list");
  cmd->aliases = {"ls"};
  cmd->short_help = "List registered TarnOS hosts";
  cmd->json = {cmdutil::ListOf<entry>().SameForAnyHosts()};
  cmd->long_help =
      "List registered TarnOS hosts.\n\nIf this machine itself is running TarnOS and hasn't "
      "been registered\nunder the reserved alias \"local\", it's probed on port 9527 and shown\n"
      "as available but not yet saved; \"auth login 127.0.0.1\" adds it.";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = [&f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runList(f.HTTPClient, f.config_path, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
