/*
 * Builds the process's standard Streams, with terminal flags taken from isatty. It also builds
 * test Streams that point at string streams owned by a CapturedStreams.
 */
#include "output/streams.h"

#include <unistd.h>

namespace tarn::output {

Streams Streams::System() {
  Streams s;
  // isatty returns 1 only for a terminal, so anything else counts as not a terminal.
  s.out_is_terminal = isatty(STDOUT_FILENO) == 1;
  s.err_is_terminal = isatty(STDERR_FILENO) == 1;
  s.in_is_terminal = isatty(STDIN_FILENO) == 1;
  s.in_fd = STDIN_FILENO;
  return s;
}

CapturedStreams::CapturedStreams(std::string input) : in_(std::move(input)) {
  // streams_ points at sibling members, so it is valid only while this CapturedStreams lives.
  streams_.out = &out_;
  streams_.err = &err_;
  streams_.in = &in_;
}

bool IsStructured(const Streams& streams) {
  return streams.format == "json" || streams.format == "yaml";
}

}  // namespace tarn::output
