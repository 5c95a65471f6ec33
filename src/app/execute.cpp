#include "app/execute.h"

#include <fmt/format.h>

#include "app/factory.h"
#include "cmd/root.h"
#include "http/trace.h"
#include "output/color.h"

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
  // Colour is decided once, at start-up, before any command can print.
  output::ColorEnabled();
  std::vector<std::string> args(argv + 1, argv + argc);
  return Execute(args, output::Current());
}

int Execute(const std::vector<std::string>& args, output::Streams& streams) {
  cmdutil::Factory factory = NewFactory();
  std::unique_ptr<cli::Command> root = cmd::NewRootCmd(factory);
  const BuildInfo& info = GetBuildInfo();
  root->version =
      fmt::format("{} (commit {}, built {})", info.version, info.commit, info.build_time);

  cli::Outcome outcome = root->Execute(args, streams);
  // The trace writes to this run's streams; none outlives the run.
  http::SetTracer(nullptr);
  if (!outcome.error) return 0;
  if (!outcome.silenced) {
    *streams.err << "Error: " << outcome.error->message() << "\n" << outcome.hint;
  }
  streams.err->flush();
  return 1;
}

}  // namespace tarn::app
