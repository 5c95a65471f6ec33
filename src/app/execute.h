#pragma once

#include <string>
#include <vector>

#include "output/streams.h"

namespace tarn::app {

// Build information stamped in by the entry point; "unknown" where the build stamped nothing.
struct BuildInfo {
  std::string version = "unknown";
  std::string commit = "unknown";
  std::string build_time = "unknown";
  // The release public key (cmdutil::Factory::release_key); empty when none was built in.
  std::string release_key;
};

// Builds the run's Factory and root command, runs the command line and returns the process exit
// status: 0 on success, after help and after --version; 1 for every error. The first form runs
// on the process's own standard streams; the second on the given ones, whose terminal facts
// decide colour.
int Execute(const BuildInfo& build, int argc, char** argv);
int Execute(const BuildInfo& build, const std::vector<std::string>& args, output::Streams& streams);

}  // namespace tarn::app
