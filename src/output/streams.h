#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/error.h"
#include "output/color.h"

namespace tarn::output {

// The terminal I/O of one command run: where data, errors and prompts go, where input comes
// from, and whether each is a terminal. Commands write only through this object, so tests can
// capture everything a command prints.
struct Streams {
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
  std::istream* in = &std::cin;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  bool in_is_terminal = false;
  // Descriptor behind `in` when it is a real file or terminal (for reading a password with echo
  // off); -1 when `in` is a string stream.
  int in_fd = -1;

  // How this run presents what it writes, taken from the run's settings before the command
  // runs: the output format ("table", "json" or "yaml"), whether several profiles' tables are
  // shown one block per profile, and the colour decision.
  std::string format = "table";
  bool per_profile = false;
  Colors color;
  // --jq: when set, a document written through Encode or EncodeWith is not printed; its compact
  // JSON text goes to the filter, which writes what it makes of it to the given stream.
  std::function<Result<void>(std::string_view json, std::ostream& out)> filter;

  // The process's own standard streams, with terminal detection.
  static Streams System();
};

// True when the streams' output format is "json" or "yaml".
bool IsStructured(const Streams& streams);

// Streams that capture output into strings and read input from a fixed text; for tests.
class CapturedStreams {
 public:
  explicit CapturedStreams(std::string input = "");
  output::Streams& Streams() { return streams_; }
  std::string Out() const { return out_.str(); }
  std::string Err() const { return err_.str(); }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
  output::Streams streams_;
};

}  // namespace tarn::output
