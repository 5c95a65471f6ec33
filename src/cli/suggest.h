#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace tarn::cli {

// Edit distance (insertions, deletions, substitutions), ignoring ASCII case.
size_t Levenshtein(std::string_view a, std::string_view b);

// Names of the visible children of `cmd` that the mistyped `word` may have meant: those within
// an edit distance of 2, and those that start with it. In the order of the children.
std::vector<std::string> SuggestionsFor(const Command& cmd, std::string_view word);

}  // namespace tarn::cli
