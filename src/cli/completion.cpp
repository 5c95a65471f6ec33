#include "cli/completion.h"

#include <fmt/format.h>

#include "cli/parser.h"
#include "core/strings.h"

namespace tarn::cli {

namespace {

// Descriptions are shown on one line.
std::string firstLine(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

void addIfPrefixed(Completions& out, std::string word, std::string_view description,
                   std::string_view prefix) {
  if (HasPrefix(word, prefix)) out.items.push_back({std::move(word), firstLine(description)});
}

void completeFlagNames(Completions& out, const Command& cmd, std::string_view word) {
  std::vector<Flag*> flags = cmd.LocalFlags();
  for (Flag* f : cmd.InheritedFlags()) flags.push_back(f);
  for (const Flag* f : flags) {
    if (f->Hidden()) continue;
    addIfPrefixed(out, "--" + f->name(), f->Usage(), word);
  }
  // Short forms only when the word cannot be the start of a long one.
  if (word.size() <= 2 && !HasPrefix(word, "--")) {
    for (const Flag* f : flags) {
      if (f->Hidden() || f->Shorthand() == 0) continue;
      addIfPrefixed(out, std::string("-") + f->Shorthand(), f->Usage(), word);
    }
  }
  out.no_file_completion = true;
}

// The flag whose value the word after `s` is, when `s` names one that needs a separate value.
Flag* flagAwaitingValue(const Command& cmd, const std::string& s) {
  Flag* f = nullptr;
  if (HasPrefix(s, "--") && s.size() > 2 && s.find('=') == std::string::npos) {
    f = cmd.LookupFlag(std::string_view(s).substr(2));
  } else if (s.size() == 2 && s[0] == '-' && s[1] != '-') {
    f = cmd.LookupShortFlag(s[1]);
  }
  return f != nullptr && f->TakesValue() ? f : nullptr;
}

// Offers a flag's fixed values and then its computed ones, each after `lead` ("--flag=" when
// the value is part of the word). `earlier` are the line's words before the flag, parsed first
// so that the computed values see the flags given there.
void completeValue(Completions& out, Command& cmd, const Flag& f, const Args& earlier,
                   const std::string& lead, const std::string& word) {
  for (const auto& v : f.Completions()) addIfPrefixed(out, lead + v, "", word);
  bool computed = static_cast<bool>(f.Completer());
  if (computed) {
    (void)ParseFlags(cmd, earlier);
    std::string_view value = std::string_view(word).substr(lead.size());
    for (auto& v : f.Completer()(cmd, value)) addIfPrefixed(out, lead + v, "", word);
  }
  out.no_file_completion = !f.Completions().empty() || computed;
}

}  // namespace

std::string Completions::Protocol() const {
  std::string out;
  for (const auto& item : items) {
    out += item.word;
    if (!item.description.empty()) out += "\t" + item.description;
    out += "\n";
  }
  out += fmt::format(":{}\n", no_file_completion ? kDirectiveNoFileCompletion : 0);
  return out;
}

Completions Complete(Command& root, const Args& words) {
  Completions out;
  std::string word = words.empty() ? "" : words.back();
  Args before(words.begin(), words.end() - (words.empty() ? 0 : 1));
  root.InitDefaultFlags();

  FoundCommand found = FindCommand(root, before);
  Command& cmd = *found.cmd;
  bool after_dash_dash = false;
  for (const auto& w : before) after_dash_dash = after_dash_dash || w == "--";

  if (!after_dash_dash && !before.empty()) {
    if (Flag* f = flagAwaitingValue(cmd, before.back())) {
      // The flag's own word is the last of the rest; the words before it set the flags that a
      // computed completion may depend on (--profile before a device id, say).
      Args earlier(found.rest.begin(), found.rest.end() - (found.rest.empty() ? 0 : 1));
      completeValue(out, cmd, *f, earlier, "", word);
      return out;
    }
  }
  if (!after_dash_dash && HasPrefix(word, "-")) {
    size_t eq = word.find('=');
    if (HasPrefix(word, "--") && eq != std::string::npos) {
      Flag* f = cmd.LookupFlag(std::string_view(word).substr(2, eq - 2));
      if (f != nullptr) completeValue(out, cmd, *f, found.rest, word.substr(0, eq + 1), word);
      return out;
    }
    completeFlagNames(out, cmd, word);
    return out;
  }
  if (!found.stray_word && !cmd.AvailableCommands().empty()) {
    for (const Command* child : cmd.AvailableCommands()) {
      addIfPrefixed(out, child->Name(), child->short_help, word);
    }
    out.no_file_completion = true;
    return out;
  }
  if (cmd.complete_args) {
    Result<Args> positional = ParseFlags(cmd, found.rest);
    for (auto& candidate : cmd.complete_args(cmd, positional.value_or(Args{}), word)) {
      addIfPrefixed(out, std::move(candidate), "", word);
    }
    out.no_file_completion = true;
  }
  return out;
}

}  // namespace tarn::cli
