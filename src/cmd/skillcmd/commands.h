#pragma once

// The skill subcommands, one per file, wired by New (skill.cpp).

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/factory.h"
#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::skillcmd {

struct InstallOptions {
  std::vector<std::string> agents;  // --agent
  std::vector<std::string> dirs;    // --dir
  bool force = false;
};

std::unique_ptr<cli::Command> newInstallCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newUpdateCmd(cmdutil::Factory& f);
std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f);

// install and update: the same command under two names.
std::unique_ptr<cli::Command> newInstallLikeCmd(cmdutil::Factory& f, std::string name,
                                                std::string short_help);

// Installs the latest skill into the targets that are not current yet (all of them with
// force), reporting one line per target. With f.release_key set, the downloaded archive must
// match the signed checksums of the latest release first (signature.h).
Result<void> runInstall(const cmdutil::Factory& f, const InstallOptions& opts, output::Streams& io);

// Reports the skill version of each detected (or known) skills directory against the latest.
Result<void> runStatus(const cmdutil::Factory& f, output::Streams& io);

}  // namespace tarn::cmd::skillcmd
