#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "core/error.h"

namespace tarn::cli {

// The command a command line addresses, found by following subcommand names (or aliases)
// from the root. Flags may come before, between and after the names; the value word of a
// known flag that takes one is never mistaken for a name.
struct FoundCommand {
  Command* cmd = nullptr;
  // The words of the line without the subcommand names.
  Args rest;
  // The first word that was neither a flag nor a subcommand of `cmd`, if any.
  std::optional<std::string> stray_word;
};
FoundCommand FindCommand(Command& root, const Args& args);

// Parses the flags of `cmd` (its own and the inherited ones) from `args` and returns the
// positional arguments in order. Accepts --name value, --name=value, --bool, --bool=false,
// -n value, -nvalue, -n=value, grouped bool shorthands (-ab), and "--", after which every word
// is positional. Errors: "unknown flag: --foo", "unknown shorthand flag: 'x' in -x",
// "flag needs an argument: --output", "flag needs an argument: 'o' in -o",
// "bad flag syntax: ---x", and the flag's own invalid-value error.
Result<Args> ParseFlags(Command& cmd, const Args& args);

}  // namespace tarn::cli
