#include "app/execute.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "app/factory.h"
#include "cmd/root.h"
#include "output/color.h"
#include "output/descriptor_buffer.h"

namespace tarn::app {

namespace {

// The exit status once everything written has reached standard output and error. A write to
// standard output that failed at any time (a full disk, a closed descriptor) makes the command
// fail with "write error: <reason>" on standard error, while that can still be written; a reader
// that went away (EPIPE, when SIGPIPE is ignored) ends it quietly, as the signal would.
int finishStandardStreams(RunEnd end, const output::DescriptorBuffer& out) {
  int status = end.status;
  std::cout.flush();
  if (out.Error() != 0 || !std::cout) {
    status = end.failure_status;
    if (out.Error() != EPIPE) {
      std::cerr << "write error: "
                << (out.Error() != 0 ? std::strerror(out.Error()) : "standard output failed")
                << '\n';
    }
  }
  std::cerr.flush();
  if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0 || !std::cerr) {
    status = end.failure_status;
  }
  return status;
}

}  // namespace

int Execute(const BuildInfo& build, int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  output::Streams streams = output::Streams::System();
  // Standard output goes through a buffer that remembers why a write failed.
  output::DescriptorBuffer out(STDOUT_FILENO, streams.out_is_terminal);
  std::streambuf* previous = std::cout.rdbuf(&out);
  int status = finishStandardStreams(Execute(build, args, streams), out);
  std::cout.rdbuf(previous);
  return status;
}

RunEnd Execute(const BuildInfo& build, const std::vector<std::string>& args,
               output::Streams& streams) {
  cmdutil::Factory factory = NewFactory(build);
  // Lines about waiting for another tarn process, written whole whichever task waits.
  factory.LockWait = [err = streams.err,
                      mu = std::make_shared<std::mutex>()](const std::string& line) {
    std::lock_guard<std::mutex> lock(*mu);
    *err << line << '\n' << std::flush;
  };
  // Colour is decided once, before any command can print, from standard output alone.
  factory.settings.color = output::DecideColor(streams.out_is_terminal, factory.Getenv("NO_COLOR"));
  streams.color = output::Colors(factory.settings.color);

  std::unique_ptr<cli::Command> root = cmd::NewRootCmd(factory);
  root->version =
      fmt::format("{} (commit {}, built {})", build.version, build.commit, build.build_time);

  cli::Outcome outcome = root->Execute(args, streams);
  if (!outcome.error) return {.status = 0, .failure_status = outcome.failure_status};
  if (!outcome.silenced) {
    *streams.err << "Error: " << outcome.error->message() << "\n" << outcome.hint;
  }
  streams.err->flush();
  // A failure never ends with status 0, whatever a command asked for.
  return {.status = outcome.exit_status != 0 ? outcome.exit_status : 1,
          .failure_status = outcome.failure_status};
}

}  // namespace tarn::app
