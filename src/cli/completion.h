#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace tarn::cli {

// Completion candidates for a partial command line. The completion scripts run
// "<program> __complete <words...> <word being completed>" and read back one candidate a line
// ("word" or "word<TAB>description") followed by a line ":<directive>".
struct Completions {
  struct Item {
    std::string word;
    std::string description;
  };
  std::vector<Item> items;
  // The shell should not fall back to file names when there is no candidate.
  bool no_file_completion = false;

  static constexpr int kDirectiveNoFileCompletion = 4;
  // The protocol text described above.
  std::string Protocol() const;
};

// `words` are the words after the program name; the last one is the word being completed
// (empty for a new word).
Completions Complete(Command& root, const Args& words);

// Scripts that hook `program`'s completion into each shell.
std::string BashCompletionScript(std::string_view program);
std::string ZshCompletionScript(std::string_view program);
std::string FishCompletionScript(std::string_view program);
std::string PowerShellCompletionScript(std::string_view program);

}  // namespace tarn::cli
