#pragma once

// jq programs over the documents tarn writes (--jq), through libjq. The library is loaded on the
// first Load or Compile, so that a run without --jq never maps it.

#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>

#include "core/error.h"

struct jq_state;

namespace tarn::output::jq {

// Loads libjq once per process; "loading libjq: <reason>" when it cannot be had.
Result<void> Load();

// One compiled jq program. libjq's values count their references without atomics, so a Filter
// runs one document at a time (Run holds a lock); compile once and reuse it for every document.
class Filter {
 public:
  ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // Runs the program on the JSON text document and writes each result on its own line: a
  // string as its raw text (as jq -r does), any other value as compact JSON. No result writes
  // nothing. A runtime error ends the run with "jq: error: <message>" (a non-string error
  // value as "jq: error: <compact JSON> (not a string)"); the results before it are written.
  // halt stops without error; halt_error fails with its message.
  Result<void> Run(std::string_view document, std::ostream& out);

 private:
  friend Result<std::shared_ptr<Filter>> Compile(std::string_view program);
  explicit Filter(jq_state* state) : state_(state) {}

  jq_state* state_;
  std::mutex mu_;
};

// Compiles a jq program. A compile error is jq's message without its "jq: error: " prefix and
// without the echo of the program ("syntax error, unexpected $end ... at <top-level>, line 1"),
// several joined by "; "; nothing goes to standard error. Fails as Load does when libjq is
// missing.
Result<std::shared_ptr<Filter>> Compile(std::string_view program);

}  // namespace tarn::output::jq
