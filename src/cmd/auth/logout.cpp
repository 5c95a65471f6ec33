/*
 * Removes a profile, the current one by default, in a single config::Update that also clears its
 * pin and removes it from groups. The callback records what it removed in locals, and the messages
 * printed after the update come from those values. Completion offers existing aliases.
 */
#include <fmt/format.h>

#include "cli/args.h"
#include "cmd/auth/commands.h"
#include "cmdutil/profile_completion.h"
#include "cmdutil/usage.h"
#include "config/groups.h"
#include "config/lock.h"
#include "config/pins.h"
#include "core/strings.h"

namespace tarn::cmd::auth {

namespace {

// Forgets a profile (the active one without an argument). The host is not contacted and its
// tokens are not revoked.
Result<void> runLogout(const std::string& config_path, const config::LockWaitNotice& lock_wait,
                       const cli::Args& args, output::Streams& io) {
  std::string target;
  bool others_left = false;
  bool none_active = false;
  auto saved = config::Update(
      config_path,
      [&](config::File& file) -> Result<void> {
        // With no argument, Current is used. An explicit alias can name any profile, current or
        // not.
        target = args.empty() ? file.Current : args[0];
        if (target.empty())
          return Fail("no active host and no alias given (see \"tarn auth list\")");
        // erase returns the number removed, so zero means the alias is unknown. The callback then
        // fails before pins or groups are touched.
        if (!file.Profiles.erase(target))
          return Fail(fmt::format("no such profile {}", Quote(target)));
        // Current is cleared only when the removed profile was the current one. Logging out a
        // different profile keeps the active host.
        if (target == file.Current) file.Current.clear();
        others_left = !file.Profiles.empty();
        none_active = file.Current.empty();
        // The profile's pinned certificate and its places in groups go with it, under the same
        // lock.
        if (auto unpinned = config::SetPin(config_path, target, ""); !unpinned) return unpinned;
        // This runs only after SetPin succeeded. A pin failure returns first and leaves the groups
        // unchanged.
        return config::RemoveFromGroups(config_path, target);
      },
      lock_wait);
  if (!saved) return saved;
  *io.out << fmt::format("Logged out of {}\n", Quote(target));
  // The switch hint appears only when profiles remain but none is active. Logging out the last
  // profile prints only the first line.
  if (none_active && others_left) {
    *io.out << "No active host. Switch with \"tarn auth switch <alias>\".\n";
  }
  io.out->flush();
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newLogoutCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("logout [alias]");
  cmd->short_help = "Forget a registered TarnOS host";
  cmd->long_help = "Remove a registered host. Defaults to the active host if alias is omitted.";
  cmd->args = cmdutil::WithUsageOnError(cli::MaximumNArgs(1));
  cmd->complete_args = cmdutil::CompleteAliasArg(f.config_path);
  cmd->run = [&f](cli::Command&, const cli::Args& args, output::Streams& io) {
    return runLogout(f.config_path, f.LockWait, args, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
