/*
 * Builds the positional-argument validators: NoArgs checks directly, while the other three capture
 * n in a lambda that compares the argument count with it and names both numbers on failure.
 */
#include "cli/args.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace tarn::cli {

// The first stray word is reported as an unknown command of cmd's path.
Result<void> NoArgs(Command& cmd, const Args& args) {
  if (args.empty()) return Ok();
  return Fail(fmt::format("unknown command {} for {}", Quote(args[0]), Quote(cmd.CommandPath())));
}

ArgsValidator ExactArgs(size_t n) {
  return [n](Command&, const Args& args) -> Result<void> {
    if (args.size() == n) return Ok();
    return Fail(fmt::format("accepts {} arg(s), received {}", n, args.size()));
  };
}

ArgsValidator MaximumNArgs(size_t n) {
  return [n](Command&, const Args& args) -> Result<void> {
    if (args.size() <= n) return Ok();
    return Fail(fmt::format("accepts at most {} arg(s), received {}", n, args.size()));
  };
}

ArgsValidator MinimumNArgs(size_t n) {
  return [n](Command&, const Args& args) -> Result<void> {
    if (args.size() >= n) return Ok();
    return Fail(fmt::format("requires at least {} arg(s), only received {}", n, args.size()));
  };
}

}  // namespace tarn::cli
