// --jq programs as a user types them: compiled through libjq. Running them is left out, since a
// program may loop for ever (repeat(.), def f: f; f) and that is the user's to stop.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/jq/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view program(reinterpret_cast<const char*>(data), size);
  auto filter = tarn::output::jq::Compile(program);
  // A failed compile says why.
  if (!filter && filter.error().message().empty()) __builtin_trap();
  return 0;
}

// libjq 1.6 leaks parts of a program that fails to compile; the leaks are the library's, not
// tarn's, and would stop every run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjq.so.1\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
