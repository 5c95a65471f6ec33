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
};
void SetBuildInfo(std::string version, std::string commit, std::string build_time);
const BuildInfo& GetBuildInfo();

// Builds the root command, runs the command line and returns the process exit status:
// 0 on success, after help and after --version; 1 for every error.
int Execute(int argc, char** argv);
int Execute(const std::vector<std::string>& args, output::Streams& streams);

}  // namespace tarn::app
