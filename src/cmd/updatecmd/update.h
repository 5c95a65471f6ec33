#pragma once

#include <functional>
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

Result<void> runUpdate(const UpdateOptions& opts, const std::string& current_version,
                       output::Streams& io);

}  // namespace tarn::cmd::updatecmd
