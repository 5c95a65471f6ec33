// Help and usage texts of a command.
#include <fmt/format.h>

#include <algorithm>

#include "cli/command.h"
#include "core/strings.h"

namespace tarn::cli {

namespace {

// Strips only trailing spaces, tabs and newlines; each section is trimmed before the next is
// joined after "\n\n", so no extra blank lines build up between sections.
std::string trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// The "(default ...)" note, left out for zero values.
std::string defaultNote(const Flag& f) {
  // A default equal to its kind's zero value ("false", "", "0", "0s", "[]") gets no note; a
  // non-empty string default is passed through Quote, unlike the other kinds.
  const std::string& d = f.DefaultText();
  switch (f.kind()) {
    case FlagKind::kBool:
      return d == "true" ? " (default true)" : "";
    case FlagKind::kString:
      return d.empty() ? "" : fmt::format(" (default {})", Quote(d));
    case FlagKind::kInt:
      return d == "0" ? "" : fmt::format(" (default {})", d);
    case FlagKind::kDuration:
      return d == "0s" ? "" : fmt::format(" (default {})", d);
    case FlagKind::kStringList:
    case FlagKind::kStringArray:
      return d == "[]" ? "" : fmt::format(" (default {})", d);
  }
  return "";
}

// One line per visible flag, sorted by name: "  -o, --output string   output format ...".
std::string flagUsages(std::vector<Flag*> flags) {
  // The vector is taken by copy, so dropping hidden flags and sorting by name leave the caller's
  // list untouched, and hidden flags never widen the column.
  std::erase_if(flags, [](const Flag* f) { return f->Hidden(); });
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  std::vector<std::string> heads;
  size_t width = 0;
  for (const Flag* f : flags) {
    // Without a shorthand the head is padded with six spaces, the width of "  -o, ", so every "--"
    // starts in the same column.
    std::string head = f->Shorthand() != 0 ? fmt::format("  -{}, --{}", f->Shorthand(), f->name())
                                           : fmt::format("      --{}", f->name());
    if (std::string type = f->TypeName(); !type.empty()) head += " " + type;
    if (f->HasOptionalValue()) head += "[=" + f->BareValue() + "]";
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    std::string text = flags[i]->Usage() + defaultNote(*flags[i]);
    // Continuation lines of a multi-line help text line up under its first line.
    std::string indent(width + 3, ' ');
    std::string body;
    for (char c : text) {
      body += c;
      if (c == '\n') body += indent;
    }
    out += fmt::format("{:<{}}   {}\n", heads[i], width, body);
  }
  return out;
}

}  // namespace

// Each section is added only when it has content, and each one follows a blank line; examples and
// flag tables are trimmed so the text ends in exactly one newline.
std::string Command::UsageString() const {
  std::vector<const Command*> subcommands = AvailableCommands();
  std::string out = "Usage:";
  if (Runnable()) out += "\n  " + UseLine();
  if (!subcommands.empty()) out += "\n  " + CommandPath() + " [command]";
  if (!aliases.empty()) out += "\n\nAliases:\n  " + Name() + ", " + Join(aliases, ", ");
  if (!example.empty()) out += "\n\nExamples:\n" + trimRight(example);
  if (!subcommands.empty()) {
    size_t width = 0;
    for (const Command* c : subcommands) width = std::max(width, c->Name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : subcommands) {
      out += fmt::format("\n  {:<{}}  {}", c->Name(), width, c->short_help);
    }
  }
  // flagUsages returns "" when no flag is visible, which leaves the whole section out.
  if (std::string local = flagUsages(LocalFlags()); !local.empty()) {
    out += "\n\nFlags:\n" + trimRight(local);
  }
  if (std::string inherited = flagUsages(InheritedFlags()); !inherited.empty()) {
    out += "\n\nGlobal Flags:\n" + trimRight(inherited);
  }
  if (!subcommands.empty()) {
    out += fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.",
                       CommandPath());
  }
  return out + "\n";
}

std::string Command::HelpString() const {
  std::string out;
  // long_help wins over short_help; an empty description adds no leading blank line.
  std::string description = trimRight(long_help.empty() ? short_help : long_help);
  if (!description.empty()) out += description + "\n\n";
  return out + UsageString();
}

}  // namespace tarn::cli
