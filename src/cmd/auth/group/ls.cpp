/*
 * Lists the named host groups, either as a JSON array or as a table, and flags each alias that a
 * group still names but the configuration no longer registers. It reads the configuration and the
 * groups file, takes no lock and writes nothing. Both output forms find unregistered aliases
 * through missingProfiles, so the table's warnings and the JSON "missing" member come from the
 * same check.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/args.h"
#include "cmd/auth/group/group.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "config/file.h"
#include "config/groups.h"
#include "core/strings.h"
#include "output/encode.h"
#include "output/table.h"

namespace tarn::cmd::auth {

namespace {

// The aliases of group that are not registered profiles.
std::vector<std::string> missingProfiles(const std::vector<std::string>& group,
                                         const config::File& file) {
  // Keeps the group's order. An empty result means every alias in the group is registered.
  std::vector<std::string> missing;
  for (const auto& alias : group) {
    if (!file.Profiles.contains(alias)) missing.push_back(alias);
  }
  return missing;
}

void printGroups(const config::Groups& groups, const config::File& file, output::Streams& io) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> warnings;
  for (const auto& [name, aliases] : groups) {
    std::vector<std::string> shown;
    for (const auto& alias : aliases) {
      shown.push_back(file.Profiles.contains(alias) ? alias : alias + " (not registered)");
    }
    // HOSTS counts every listed alias, registered or not. For example, a group of lab1 and gone1
    // where only lab1 is registered shows 2 and "lab1, gone1 (not registered)".
    rows.push_back({name, std::to_string(aliases.size()), Join(shown, ", ")});
    for (const auto& alias : missingProfiles(aliases, file)) {
      warnings.push_back(fmt::format(
          "group {} lists {}, which is not a registered profile; \"--profile @{}\" fails until "
          "the group is set again",
          Quote(name), Quote(alias), name));
    }
  }
  output::Table(io, {"GROUP", "HOSTS", "PROFILES"}, rows);
  // Standard output is flushed before the warnings go to standard error, so on a shared terminal
  // the whole table appears above them.
  io.out->flush();
  for (const auto& warning : warnings) *io.err << "Warning: " << warning << '\n';
  io.err->flush();
}

Result<void> runGroupLs(const std::string& config_path, output::Streams& io) {
  auto file = config::Load(config_path);
  if (!file) return Fail(file.error());
  auto groups = config::LoadGroups(config_path);
  if (!groups) return Fail(groups.error());
  if (output::IsStructured(io)) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::array();
    for (const auto& [name, aliases] : *groups) {
      nlohmann::ordered_json group = {{"name", name}, {"profiles", aliases}};
      auto missing = missingProfiles(aliases, *file);
      // The key is added only when some alias is missing, which matches the optional "missing?"
      // key declared in the command's JSON shape.
      if (!missing.empty()) group["missing"] = missing;
      doc.push_back(std::move(group));
    }
    return output::Encode(io, doc);
  }
  // Only the table form gets this hint. Structured output with no groups has already been encoded
  // above as an empty array.
  if (groups->empty()) {
    *io.out << "No host groups. Add one with \"tarn auth group set <name> <alias>...\".\n"
            << std::flush;
    return Ok();
  }
  printGroups(*groups, *file, io);
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newGroupLsCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("ls");
  cmd->aliases = {"list"};
  cmd->short_help = "List the groups of registered hosts";
  cmd->json = {
      cli::JSONShape{.form = cli::JSONShape::Form::kList, .keys = {"name", "profiles", "missing?"}}
          .SameForAnyHosts()};
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = [&f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runGroupLs(f.config_path, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
