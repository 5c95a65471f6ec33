#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"
#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::updatecmd {

struct UpdateOptions {
  bool check = false;
  std::string version;  // the release to install; empty for the latest
  bool force = false;
};

// The "update" command. `current_version` returns the build's version ("0.2.7").
std::unique_ptr<cli::Command> New(std::function<std::string()> current_version);

Result<void> runUpdate(const UpdateOptions& opts, const std::string& current_version,
                       output::Streams& io);

}  // namespace tarn::cmd::updatecmd
