/*
 * Creates a group, or overwrites an existing one, with a list of profile aliases. The group name
 * is checked and the aliases deduplicated before the lock is taken. The profile check, the groups
 * load and the save then run under the lock, so the aliases checked are the ones registered when
 * the groups file is written. Completion suggests registered aliases that have not already been
 * typed after the group name.
 */
#include <fmt/format.h>

#include <algorithm>

#include "cli/args.h"
#include "cmd/auth/group/group.h"
#include "cmdutil/profile_completion.h"
#include "cmdutil/usage.h"
#include "config/groups.h"
#include "config/lock.h"
#include "core/strings.h"

namespace tarn::cmd::auth {

namespace {

// Creates or replaces the group args[0] with the registered profiles args[1...], in that order,
// each once.
Result<void> runGroupSet(const std::string& config_path, const config::LockWaitNotice& lock_wait,
                         const cli::Args& args, output::Streams& io) {
  const std::string& name = args[0];
  if (auto checked = config::CheckGroupName(name); !checked) return checked;
  std::vector<std::string> aliases;
  // Starts at 1 to skip the group name and keeps each alias's first occurrence in order. For
  // example, "set rack lab1 lab2 lab1" stores lab1, lab2.
  for (size_t i = 1; i < args.size(); ++i) {
    if (std::find(aliases.begin(), aliases.end(), args[i]) == aliases.end()) {
      aliases.push_back(args[i]);
    }
  }
  auto lock = config::LockFile(config_path, lock_wait);
  if (!lock) return Fail(lock.error());
  auto file = config::Load(config_path);
  if (!file) return Fail(file.error());
  // Any unknown alias fails the whole command before the groups file is read, so nothing is
  // written.
  for (const auto& alias : aliases) {
    if (!file->Profiles.contains(alias)) {
      return Fail(Error::Format("no such profile {} (see \"tarn auth list\")", Quote(alias)));
    }
  }
  auto groups = config::LoadGroups(config_path);
  if (!groups) return Fail(groups.error());
  (*groups)[name] = aliases;
  if (auto saved = config::SaveGroups(config_path, *groups); !saved) return saved;
  *io.out << fmt::format("Group {} set: {}\n", Quote(name), Join(aliases, ", ")) << std::flush;
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newGroupSetCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("set <name> <alias>...");
  cmd->short_help = "Create or replace a group of registered hosts";
  cmd->long_help =
      "Create the group <name>, or replace its hosts, with the registered profiles given, in "
      "that\norder. \"--profile @<name>\" then addresses them all.";
  // Two arguments are required, and deduplication keeps at least one, so a stored group always has
  // at least one alias.
  cmd->args = cmdutil::WithUsageOnError(cli::MinimumNArgs(2));
  cmd->complete_args = [&f](cli::Command&, const cli::Args& args, std::string_view) {
    // With no argument yet, the group name is being typed, and no names are suggested for it.
    if (args.empty()) return std::vector<std::string>{};
    std::vector<std::string> out;
    for (auto& alias : cmdutil::ProfileAliases(f.config_path)) {
      // Starting at begin() + 1 skips the group name, so an alias that happens to equal the group
      // name is still offered.
      if (std::find(args.begin() + 1, args.end(), alias) == args.end()) out.push_back(alias);
    }
    return out;
  };
  cmd->run = [&f](cli::Command&, const cli::Args& args, output::Streams& io) {
    return runGroupSet(f.config_path, f.LockWait, args, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
