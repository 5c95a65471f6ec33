#include <fmt/format.h>

#include "cli/args.h"
#include "cmd/auth/commands.h"
#include "cmdutil/profile_completion.h"
#include "cmdutil/usage.h"
#include "config/lock.h"
#include "config/resolve.h"
#include "core/strings.h"
#include "http/url.h"
#include "identity/probe.h"

namespace tarn::cmd::auth {

namespace {

// The answer for an unregistered "local": whether this machine runs TarnOS decides the hint.
Error unregisteredLocal(const http::Client& client, output::Streams& io) {
  *io.err << fmt::format("Checking 127.0.0.1:{} for a TarnOS device...\n", identity::kIdentityPort)
          << std::flush;
  // The probe's outcome only chooses the message; both paths return an error.
  auto info = identity::ProbeWithTimeout(client, http::Context::Background(), "127.0.0.1",
                                         identity::kDefaultProbeTimeout);
  if (!info)
    return Error::Wrapf(info.error(), "this machine does not look like a TarnOS device: {}");
  return Error::Format(
      "this machine is a TarnOS device ({}, {}) but isn't registered yet \u2014 run \"tarn auth "
      "login 127.0.0.1\" to add it with credentials",
      info->DeviceName, info->DeviceModel);
}

// Makes a registered alias the active one; needs no network access.
Result<void> runSwitch(const http::NewClientFunc& clients, const std::string& config_path,
                       const config::LockWaitNotice& lock_wait, const std::string& alias,
                       output::Streams& io) {
  // loaded stays false when Update never ran the callback, and in that case saved carries the
  // reason and is returned unchanged.
  bool loaded = false;
  bool registered = false;
  std::string host;
  auto saved = config::Update(
      config_path,
      [&](config::File& file) -> Result<void> {
        loaded = true;
        auto it = file.Profiles.find(alias);
        if (it == file.Profiles.end()) return Fail("not registered");  // leaves the file alone
        registered = true;
        // The host is copied while the profile is in reach inside the callback, and it is redacted
        // before it can be printed.
        host = http::RedactURL(it->second.Host);
        file.Current = alias;
        return Ok();
      },
      lock_wait);
  if (registered) {
    // registered with a failed save means the change was not written, so the success line is
    // printed only after the save succeeded.
    if (!saved) return saved;
    *io.out << fmt::format("Switched to {} ({})\n", Quote(alias), host) << std::flush;
    return Ok();
  }
  if (!loaded) return saved;
  // Only the reserved local alias triggers network access; any other unknown alias fails offline.
  if (alias == config::kLocalAlias) return Fail(unregisteredLocal(*clients(false), io));
  return Fail(fmt::format("no such profile {} (see \"tarn auth list\")", Quote(alias)));
}

}  // namespace

std::unique_ptr<cli::Command> newSwitchCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("switch <alias>");
  cmd->short_help = "Switch the active TarnOS host";
  cmd->long_help = fmt::format(
      "Switch the active TarnOS host.\n\nThe reserved alias {} refers to this machine when it's "
      "running TarnOS\nitself (recognized on port 9527). Register it first with \"auth login\n"
      "127.0.0.1\"; \"switch {}\" then makes it the active host.",
      Quote(config::kLocalAlias), config::kLocalAlias);
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->complete_args = cmdutil::CompleteAliasArg(f.config_path);
  cmd->run = [&f](cli::Command&, const cli::Args& args, output::Streams& io) {
    return runSwitch(f.HTTPClient, f.config_path, f.LockWait, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
