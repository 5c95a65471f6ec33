#include "app/execute.h"

namespace tarn::app {

namespace {
BuildInfo& build_info() {
  static BuildInfo info;
  return info;
}
}  // namespace

void SetBuildInfo(std::string version, std::string commit, std::string build_time) {
  build_info() = BuildInfo{std::move(version), std::move(commit), std::move(build_time)};
}

const BuildInfo& GetBuildInfo() { return build_info(); }

int Execute(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return Execute(args, output::Current());
}

int Execute(const std::vector<std::string>& args, output::Streams& streams) {
  // Placeholder until the command tree lands.
  (void)args;
  *streams.out << "tarn " << build_info().version << "\n";
  return 0;
}

}  // namespace tarn::app
