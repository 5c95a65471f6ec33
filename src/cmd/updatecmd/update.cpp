/*
 * Builds the "update" command and carries out its run. The flags fill one UpdateOptions that the
 * command owns, and the run closure hands it with the Factory to RunUpdate. RunUpdate picks the
 * target release (the --version flag, or the portal's latest) and puts both versions in "v" form.
 * It then only reports, stops when already at the target, or fetches the verified binary and
 * replaces the running executable with it. A permission failure from the replace becomes a hint to
 * re-run with sudo.
 */
#include "cmd/updatecmd/update.h"

#include <fmt/format.h>

#include "cli/args.h"
#include "cmd/updatecmd/fetch.h"
#include "cmd/updatecmd/replace.h"
#include "cmd/updatecmd/version.h"
#include "cmdutil/usage.h"
#include "portal/portal.h"

namespace tarn::cmd::updatecmd {

std::unique_ptr<cli::Command> New(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("update");
  cmd->short_help = "Update tarn itself to the latest release";
  cmd->example =
      "  tarn update\n"
      "  tarn update --check              # only report, change nothing\n"
      "  tarn update --version v0.1.4    # install a specific version";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);

  auto& opts = cmd->MakeOptions<UpdateOptions>();
  cli::FlagSet& flags = cmd->Flags();
  flags.Bool(&opts.check, "check", false, "only report whether an update is available");
  flags.String(&opts.version, "version", "",
               "install this version instead of the latest, e.g. v0.1.4");
  flags.Bool(&opts.force, "force", false, "reinstall even when already at the target version");

  // f is taken by reference, so the Factory must stay alive for as long as the command can run.
  cmd->run = [&opts, &f](cli::Command&, const cli::Args&, output::Streams& io) {
    return RunUpdate(f, opts, io);
  };
  return cmd;
}

Result<void> RunUpdate(const cmdutil::Factory& f, const UpdateOptions& opts, output::Streams& io) {
  portal::Client portal(f.HTTPClient(false), portal::BaseFromEnv(f.Getenv));
  http::Context ctx = http::Context::Background();

  std::string target = opts.version;
  if (target.empty()) {
    auto latest = portal.Latest(ctx);
    if (!latest) return Fail(latest.error());
    target = *latest;
  }
  // Both versions go through ensureV so that the messages show one form; for example, --version
  // 0.1.4 is printed as v0.1.4.
  target = ensureV(target);
  std::string current = ensureV(f.Version());

  if (opts.check) {
    if (SameVersion(current, target)) {
      *io.out << fmt::format("tarn {} is up to date\n", current);
    } else {
      *io.out << fmt::format("tarn {} -> {} available (run \"tarn update\")\n", current, target);
    }
    return Ok();
  }
  // --force skips only this check. Any other target, a downgrade included, is always installed.
  if (!opts.force && SameVersion(current, target)) {
    *io.out << fmt::format("tarn {} is already up to date (use --force to reinstall)\n", current);
    return Ok();
  }

  // The binary is fetched and verified before the executable's path is looked up, so a failure
  // here leaves the installed file untouched.
  auto binary = fetchVerifiedBinary(portal, ctx, io, target, f.release_key);
  if (!binary) return Fail(binary.error());
  auto path = f.Executable();
  if (!path) return Fail(path.error());
  if (auto replaced = replaceExecutable(*path, *binary); !replaced) {
    // IsPermission recognises the system error code anywhere in the chain, so a denied write or
    // rename gets the sudo hint instead of the raw error.
    if (replaced.error().IsPermission()) {
      return Fail(Error::Format("no permission to replace {}\nre-run as: sudo tarn update", *path));
    }
    return Fail(replaced.error());
  }
  *io.out << fmt::format("tarn {} -> {} ({})\n", current, target, *path);
  return Ok();
}

}  // namespace tarn::cmd::updatecmd
