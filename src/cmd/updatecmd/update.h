#pragma once

#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/factory.h"
#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::updatecmd {

struct UpdateOptions {
  bool check = false;
  std::string version;  // the release to install; empty for the latest
  bool force = false;
};

// The "update" command.
std::unique_ptr<cli::Command> New(cmdutil::Factory& f);

// Reports, and unless only checking, replaces the running executable (f.Executable) with the
// target release from the portal (TARNCTL_PORTAL or the default). The current version is
// f.Version(); with f.release_key set, the release's checksums must carry its signature.
Result<void> RunUpdate(const cmdutil::Factory& f, const UpdateOptions& opts, output::Streams& io);

}  // namespace tarn::cmd::updatecmd
