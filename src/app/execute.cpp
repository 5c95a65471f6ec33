#include "app/execute.h"

#include <fmt/format.h>

#include "app/factory.h"
#include "cmd/root.h"
#include "output/color.h"

namespace tarn::app {

int Execute(const BuildInfo& build, int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  output::Streams streams = output::Streams::System();
  return Execute(build, args, streams);
}

int Execute(const BuildInfo& build, const std::vector<std::string>& args,
            output::Streams& streams) {
  cmdutil::Factory factory = NewFactory(build);
  // Colour is decided once, before any command can print, from standard output alone.
  factory.settings.color = output::DecideColor(streams.out_is_terminal, factory.Getenv("NO_COLOR"));
  streams.color = output::Colors(factory.settings.color);

  std::unique_ptr<cli::Command> root = cmd::NewRootCmd(factory);
  root->version =
      fmt::format("{} (commit {}, built {})", build.version, build.commit, build.build_time);

  cli::Outcome outcome = root->Execute(args, streams);
  if (!outcome.error) return 0;
  if (!outcome.silenced) {
    *streams.err << "Error: " << outcome.error->message() << "\n" << outcome.hint;
  }
  streams.err->flush();
  return 1;
}

}  // namespace tarn::app
