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

// How a run ended: the exit status (0 on success, after help and after --version; 1 for an
// error unless the command names its own), and the status that a failure found only afterwards,
// such as output that could not be written, is to end with.
struct RunEnd {
  int status = 0;
  int failure_status = 1;
};

// Builds the run's Factory and root command, runs the command line and returns the process exit
// status. The first form runs on the process's own standard streams; the second on the given
// ones, whose terminal facts decide colour.
int Execute(const BuildInfo& build, int argc, char** argv);
RunEnd Execute(const BuildInfo& build, const std::vector<std::string>& args,
               output::Streams& streams);

}  // namespace tarn::app
