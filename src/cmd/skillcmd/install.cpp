/*
 * Defines the install command and runInstall. Targets are resolved from HOME and the flags, then
 * the portal is asked for the latest version, and nothing is downloaded when every target already
 * has it. Otherwise the archive is downloaded once, checked against the release key when one is
 * set, and installed into each target that needs it, with one report line per target.
 */
#include <fmt/format.h>

#include <algorithm>

#include "cli/args.h"
#include "cmd/skillcmd/commands.h"
#include "cmd/skillcmd/installation.h"
#include "cmd/skillcmd/signature.h"
#include "cmd/skillcmd/targets.h"
#include "cmdutil/usage.h"
#include "core/strings.h"
#include "portal/portal.h"

namespace tarn::cmd::skillcmd {

namespace {

// The target padded with blanks to 40 characters (a longer one is not cut), leading a report
// line.
std::string padded(const std::string& target) {
  // Counting code points rather than bytes keeps non-ASCII paths aligned, e.g. 30 code points get
  // 10 blanks.
  size_t width = CodePointCount(target);
  return width >= 40 ? target : target + std::string(40 - width, ' ');
}

std::string env(const cmdutil::Factory& f, std::string_view name) {
  // An unset variable reads as empty.
  return f.Getenv(name).value_or("");
}

}  // namespace

std::unique_ptr<cli::Command> newInstallCmd(cmdutil::Factory& f) {
  return newInstallLikeCmd(f, "install", "Install the skill into agent skills directories");
}

std::unique_ptr<cli::Command> newInstallLikeCmd(cmdutil::Factory& f, std::string name,
                                                std::string short_help) {
  auto cmd = std::make_unique<cli::Command>(std::move(name));
  cmd->short_help = std::move(short_help);
  cmd->example =
      "  tarn skill install                 # detected agents (~/.claude, ~/.agents)\n"
      "  tarn skill install --agent claude\n"
      "  tarn skill update";
  // A stray argument prints the usage along with the error.
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);

  // The options are owned by the command and filled at parse time. The run closure captures them
  // by reference, so they live exactly as long as the command.
  auto& opts = cmd->MakeOptions<InstallOptions>();
  cli::FlagSet& flags = cmd->Flags();
  flags.StringList(&opts.agents, "agent", {},
                   "target agent: claude | codex (repeatable; default: detected)");
  flags.StringList(&opts.dirs, "dir", {},
                   "explicit skills directory (repeatable, overrides --agent)");
  flags.Bool(&opts.force, "force", false, "reinstall even if already at the latest version");

  cmd->run = [&opts, &f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runInstall(f, opts, io);
  };
  return cmd;
}

Result<void> runInstall(const cmdutil::Factory& f, const InstallOptions& opts,
                        output::Streams& io) {
  auto targets = resolveTargets(env(f, "HOME"), opts.agents, opts.dirs);
  if (!targets) return Fail(targets.error());

  portal::Client portal(f.HTTPClient(false), portal::BaseFromEnv(f.Getenv));
  http::Context ctx = http::Context::Background();
  auto latest = portal.Latest(ctx);
  if (!latest) return Fail(latest.error());

  // With --force this shortcut is skipped. An empty target list also counts as all current, since
  // all_of holds for no elements.
  if (!opts.force && std::all_of(targets->begin(), targets->end(), [&](const std::string& t) {
        return installedVersion(t) == *latest;
      })) {
    *io.out << fmt::format("skill already at {} everywhere (use --force to reinstall)\n", *latest);
    return Ok();
  }

  std::string tmpdir = env(f, "TMPDIR");
  DownloadCheck check;
  // With no release key, check stays empty and download skips verification.
  if (!f.release_key.empty()) {
    check = [&](std::string_view bytes) {
      return verifySkillArchive(portal, ctx, io, *latest, f.release_key, bytes);
    };
  }
  // The single download serves every target. The returned TempPath removes the file when archive
  // goes out of scope, on success or failure.
  auto archive = download(portal, ctx, portal.Base() + "/skill.tar.gz", tmpdir, check);
  if (!archive) return Fail(archive.error());

  for (const std::string& target : *targets) {
    // The version is read before installing so the report can show the change, and it is checked
    // again here because targets may differ.
    std::string old_version = installedVersion(target);
    if (!opts.force && old_version == *latest) {
      *io.out << fmt::format("{} {} (already current)\n", padded(target), *latest);
      continue;
    }
    // The loop stops at the first failing target, and targets already installed keep the new
    // skill.
    if (auto installed = installInto(archive->Path(), target, tmpdir); !installed) {
      return Fail(Error::Wrapf(installed.error(), "install into {}: {}", target));
    }
    std::string new_version = installedVersion(target);
    // A missing or unreadable version reports as a fresh installation rather than an upgrade.
    if (old_version.empty() || old_version == "unknown") {
      *io.out << fmt::format("{} installed {}\n", padded(target), new_version);
    } else {
      *io.out << fmt::format("{} {} -> {}\n", padded(target), old_version, new_version);
    }
    // Flushing after each target shows progress as it happens.
    io.out->flush();
  }
  return Ok();
}

}  // namespace tarn::cmd::skillcmd
