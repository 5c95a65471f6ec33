#include "cmd/updatecmd/update.h"

#include "cli/args.h"
#include "cmdutil/usage.h"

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

  cmd->run = [&opts, &f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runUpdate(opts, f.Version(), io);
  };
  return cmd;
}

Result<void> runUpdate(const UpdateOptions&, const std::string&, output::Streams&) {
  return Fail("not implemented yet");
}

}  // namespace tarn::cmd::updatecmd
