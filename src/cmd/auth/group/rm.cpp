/*
 * Removes one named group from the groups file and leaves every profile registered. The lock is
 * taken before loading, so the read, the erase and the save all happen while it is held. Shell
 * completion offers group names only for the first argument.
 */
#include <fmt/format.h>

#include "cli/args.h"
#include "cmd/auth/group/group.h"
#include "cmdutil/profile_completion.h"
#include "cmdutil/usage.h"
#include "config/groups.h"
#include "config/lock.h"
#include "core/strings.h"

namespace tarn::cmd::auth {

namespace {

// Forgets a group; its profiles stay registered.
Result<void> runGroupRm(const std::string& config_path, const config::LockWaitNotice& lock_wait,
                        const std::string& name, output::Streams& io) {
  auto lock = config::LockFile(config_path, lock_wait);
  if (!lock) return Fail(lock.error());
  auto groups = config::LoadGroups(config_path);
  if (!groups) return Fail(groups.error());
  // erase returns the number of entries removed, so zero means the name was never a group. The
  // command then fails without saving.
  if (!groups->erase(name)) {
    return Fail(Error::Format("no such host group {} (see \"tarn auth group ls\")", Quote(name)));
  }
  // lock is still in scope here, so the save happens while the lock is held.
  if (auto saved = config::SaveGroups(config_path, *groups); !saved) return saved;
  *io.out << fmt::format("Removed group {}\n", Quote(name)) << std::flush;
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newGroupRmCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("rm <name>");
  cmd->short_help = "Forget a group (its hosts stay registered)";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->complete_args = [&f](cli::Command&, const cli::Args& args, std::string_view) {
    return args.empty() ? cmdutil::GroupNames(f.config_path) : std::vector<std::string>{};
  };
  cmd->run = [&f](cli::Command&, const cli::Args& args, output::Streams& io) {
    return runGroupRm(f.config_path, f.LockWait, args[0], io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
