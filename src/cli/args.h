#pragma once

#include <cstddef>

#include "cli/command.h"

namespace tarn::cli {

// The positional-argument checks. Wrap them in cmdutil::WithUsageOnError so that a failure
// also prints the command's usage.

// No positional argument: "unknown command \"x\" for \"tarn auth list\"".
Result<void> NoArgs(Command& cmd, const Args& args);
// Exactly n: "accepts 1 arg(s), received 0".
ArgsValidator ExactArgs(size_t n);
// At most n: "accepts at most 1 arg(s), received 2".
ArgsValidator MaximumNArgs(size_t n);
// At least n: "requires at least 2 arg(s), only received 1".
ArgsValidator MinimumNArgs(size_t n);

}  // namespace tarn::cli
