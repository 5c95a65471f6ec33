#pragma once

// Shell-completion candidates made of the registered profile aliases, for --profile and for the
// auth commands that take an alias.

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace tarn::cmdutil {

// The aliases registered in the configuration file at config_path, sorted; none when the file
// cannot be read.
std::vector<std::string> ProfileAliases(const std::string& config_path);

// The names of the host groups kept beside the configuration file at config_path, sorted; none
// when they cannot be read.
std::vector<std::string> GroupNames(const std::string& config_path);

// Candidates for a comma-separated --profile value: the part before the last comma followed by
// each alias it does not list yet ("a,b,c" and "a,b,d" for "a,b,"), then each group as
// "@<group>" and "all" (unless an alias of that name already stands for itself).
std::vector<std::string> CompleteProfileList(const std::string& config_path, std::string_view word);

// An argument completer offering the aliases for the first positional argument only.
cli::ArgsCompleter CompleteAliasArg(std::string config_path);

}  // namespace tarn::cmdutil
