#include "cli/suggest.h"

#include <algorithm>

#include "core/strings.h"

namespace tarn::cli {

namespace {
constexpr size_t kMaxSuggestionDistance = 2;
}  // namespace

size_t Levenshtein(std::string_view a_in, std::string_view b_in) {
  std::string a = ToLower(a_in);
  std::string b = ToLower(b_in);
  std::vector<size_t> prev(b.size() + 1);
  std::vector<size_t> cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t substitute = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, substitute});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::vector<std::string> SuggestionsFor(const Command& cmd, std::string_view word) {
  std::vector<std::string> out;
  std::string lower_word = ToLower(word);
  for (const Command* child : cmd.AvailableCommands()) {
    std::string name = child->Name();
    // A word is suggested when it is within two edits of a name or is a prefix of it, ignoring
    // case; an empty word is a prefix of every name, so it lists all visible children.
    bool close = Levenshtein(word, name) <= kMaxSuggestionDistance;
    bool prefix = HasPrefix(ToLower(name), lower_word);
    if (close || prefix) out.push_back(name);
  }
  return out;
}

}  // namespace tarn::cli
