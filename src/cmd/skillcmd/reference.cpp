/*
 * Renders the command tree as one Markdown document, the skill's reference.md. CommandReference
 * writes a title, the root's description, the fixed conventions text and the flag lists. It then
 * walks the root's available commands: help and completion directly under the root become one-line
 * entries at the end, and every other command gets a section from refCommand, which recurses into
 * its children. The smaller helpers return strings that refCommand and CommandReference append to
 * a single output string.
 */
#include "cmd/skillcmd/reference.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/args.h"
#include "cmdutil/usage.h"
#include "core/strings.h"

namespace tarn::cmd::skillcmd {

namespace {

// Appended right after the root's description; it ends with a newline, so the next heading's
// leading newline leaves a blank line before it.
constexpr const char* kReferenceIntro =
    R"(Generated from the tarn binary by scripts/skill-reference (`tarn skill reference`); do
not edit it by hand.

## Conventions

- Exit status: 0 on success and 1 on any error, with the message on standard error after
  "Error: ", unless a command lists exit statuses of its own below.
- Every command accepts `-h`, `--help` and prints its help.
- `-o json` writes one JSON document on standard output (`-o yaml`: the same document as YAML).
  Each command below says which: one object, a list of objects, or a plain value. Objects are
  given with their top-level keys in the order written; a key marked `?` is left out when
  absent.
- "Per host": with several hosts (`--profile a,b`, `--profile @<group>`, `--profile all`) the
  document becomes a list of envelopes, one per host in profile order,
  `{"profile": "<alias>", "data": <the document>}`, or `{"profile": "<alias>", "error":
  "<message>"}` for a host that failed; the command exits 1 when any host failed. With one host
  there is no envelope.
)";

std::string refTrimRight(std::string_view text) {
  // Only spaces, tabs and newlines are stripped, and only from the end, so help text keeps any
  // leading indentation.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string refCode(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string refFlagType(const cli::Flag& flag) {
  std::string type = flag.TypeName();
  // A flag that reports no type name is listed as bool.
  return type.empty() ? "bool" : type;
}

std::string refFlagDefault(const cli::Flag& flag) {
  const std::string& text = flag.DefaultText();
  // An empty default and an empty list "[]" both read as the word empty instead of a code span.
  if (text.empty() || text == "[]") return "empty";
  return refCode(text);
}

// "- `-o`, `--output` (string, default `table`): output format: table|json|yaml"
std::string refFlagLine(const cli::Flag& flag) {
  // Built in steps: for a flag named level with bare value info and shorthand l, names becomes
  // `--level[=info]`, then `-l`, `--level[=info]`, and kind gains "; bare `--level` means info".
  std::string names = "`--" + flag.name() + "`";
  if (flag.HasOptionalValue()) names = "`--" + flag.name() + "[=" + flag.BareValue() + "]`";
  if (flag.Shorthand() != 0) names = fmt::format("`-{}`, {}", flag.Shorthand(), names);
  std::string kind = fmt::format("{}, default {}", refFlagType(flag), refFlagDefault(flag));
  if (flag.HasOptionalValue())
    kind += fmt::format("; bare `--{}` means {}", flag.name(), flag.BareValue());
  std::string usage = flag.Usage();
  // A help text of several lines stays one list item.
  std::string item;
  // Two spaces after every newline indent the continuation lines under the item's text, which
  // Markdown needs to keep them inside the item.
  for (char c : usage) {
    item += c;
    if (c == '\n') item += "  ";
  }
  return fmt::format("- {} ({}): {}\n", names, kind, item);
}

// The flags to list: visible ones but --help, sorted by name as help sorts them.
std::vector<const cli::Flag*> refListedFlags(const std::vector<cli::Flag*>& flags) {
  std::vector<const cli::Flag*> out;
  for (const cli::Flag* flag : flags) {
    if (!flag->Hidden() && flag->name() != "help") out.push_back(flag);
  }
  // Sorting by name makes the order independent of the order in which the flags were registered.
  std::sort(out.begin(), out.end(),
            [](const cli::Flag* a, const cli::Flag* b) { return a->name() < b->name(); });
  return out;
}

std::string refKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> quoted;
  quoted.reserve(keys.size());
  for (const auto& key : keys) quoted.push_back(refCode(key));
  return Join(quoted, ", ");
}

// "- with --history: a list of objects with the keys `metrics`, `time`; per host."
std::string refShapeLine(const cli::JSONShape& shape) {
  std::string text;
  switch (shape.form) {
    case cli::JSONShape::Form::kObject:
      text = "one object";
      break;
    case cli::JSONShape::Form::kList:
      text = "a list of objects";
      break;
    case cli::JSONShape::Form::kValue:
      text = "a plain JSON value";
      break;
  }
  // The when condition, if any, leads the line, and the note follows the closing period, as in the
  // example above.
  if (!shape.keys.empty()) text += " with the keys " + refKeys(shape.keys);
  // A false per_host is stated outright, since the conventions make per-host wrapping the normal
  // case.
  text += shape.per_host ? "; per host" : "; never wrapped in host envelopes";
  std::string line = "- ";
  if (!shape.when.empty()) line += shape.when + ": ";
  line += text + ".";
  if (!shape.note.empty()) line += " " + shape.note;
  return line + "\n";
}

std::string refDescription(const cli::Command& cmd) {
  // Long help is preferred, short help is the fallback when long help is empty, and either is
  // trimmed at its end.
  return refTrimRight(cmd.long_help.empty() ? cmd.short_help : cmd.long_help);
}

bool refIsBuiltin(const cli::Command& cmd) {
  // Only help and completion attached directly to the root count: the parent exists and has no
  // parent of its own. A deeper subcommand named help gets a full section.
  return cmd.Parent() != nullptr && cmd.Parent()->Parent() == nullptr &&
         (cmd.Name() == "help" || cmd.Name() == "completion");
}

void refCommand(const cli::Command& cmd, std::string& out) {
  // Every command, however deep, gets a level-three heading with its full path, so nesting shows
  // only through the paths and the order of the sections.
  out += "\n### " + refCode(cmd.CommandPath()) + "\n\n";
  if (std::string description = refDescription(cmd); !description.empty()) {
    out += description + "\n\n";
  }
  std::vector<const cli::Command*> children = cmd.AvailableCommands();
  std::vector<std::string> facts;
  // The use line appears only for runnable commands, while a group lists its subcommands; all
  // facts share one line, joined by semicolons.
  if (cmd.Runnable()) facts.push_back("Usage: " + refCode(cmd.UseLine()));
  if (!children.empty()) {
    std::vector<std::string> names;
    for (const cli::Command* child : children) names.push_back(child->Name());
    facts.push_back("Subcommands: " + refKeys(names));
  }
  if (!cmd.aliases.empty()) {
    facts.push_back((cmd.aliases.size() == 1 ? "alias " : "aliases ") + refKeys(cmd.aliases));
  }
  if (!facts.empty()) out += Join(facts, "; ") + "\n";

  if (auto flags = refListedFlags(cmd.LocalFlags()); !flags.empty()) {
    out += "\nFlags:\n\n";
    for (const cli::Flag* flag : flags) out += refFlagLine(*flag);
  }
  // Groups that cannot run get no JSON line at all; a runnable command with no declared shapes is
  // said to ignore -o json.
  if (cmd.Runnable()) {
    if (cmd.json.empty()) {
      out += "\nJSON: none; `-o json` does not change the output.\n";
    } else {
      out += "\nJSON (`-o json`):\n\n";
      for (const auto& shape : cmd.json) out += refShapeLine(shape);
    }
  }
  if (!cmd.exit_statuses.empty()) {
    out += "\nExit status:\n\n";
    for (const auto& status : cmd.exit_statuses) {
      out += fmt::format("- {}: {}\n", status.code, status.meaning);
    }
  }
  // Children come after the parent's whole section, which gives a depth-first, pre-order listing.
  for (const cli::Command* child : children) refCommand(*child, out);
}

// "`tarn completion bash|fish|powershell|zsh`: Generate the autocompletion script ..."
std::string refBuiltinLine(const cli::Command& cmd) {
  std::string use = cmd.CommandPath();
  std::vector<std::string> names;
  for (const cli::Command* child : cmd.AvailableCommands()) names.push_back(child->Name());
  if (!names.empty()) {
    // With subcommands, their names are joined by |, as in the example above. Otherwise whatever
    // follows the first space of the use string is appended, so a use of "help [command]" gives
    // `<root> help [command]`. A use with no space adds nothing.
    use += " " + Join(names, "|");
  } else if (size_t space = cmd.use.find(' '); space != std::string::npos) {
    use += cmd.use.substr(space);
  }
  return fmt::format("- {}: {}\n", refCode(use), cmd.short_help);
}

}  // namespace

std::string CommandReference(const cli::Command& root) {
  std::string out = fmt::format("# {} command reference\n\n", root.Name());
  if (std::string description = refDescription(root); !description.empty()) {
    out += description + "\n\n";
  }
  out += kReferenceIntro;

  out += "\n## Global flags\n\nAccepted by every command, before or after the command's name.\n\n";
  // The root's persistent flags make up the global list; this section is written even when that
  // list is empty.
  for (const cli::Flag* flag : refListedFlags(root.PersistentFlags().Flags())) {
    out += refFlagLine(*flag);
  }
  // Flags of the root alone get their own subsection, which is written only when there are some.
  if (auto flags = refListedFlags(root.Flags().Flags()); !flags.empty()) {
    out += fmt::format("\nOf {} alone:\n\n", refCode(root.Name()));
    for (const cli::Flag* flag : flags) out += refFlagLine(*flag);
  }

  out += "\n## Commands\n";
  std::string builtins;
  for (const cli::Command* cmd : root.AvailableCommands()) {
    // Builtins are collected aside so that they land after all command sections, whatever their
    // position among the root's commands.
    if (refIsBuiltin(*cmd)) {
      builtins += refBuiltinLine(*cmd);
      continue;
    }
    refCommand(*cmd, out);
  }
  if (!builtins.empty()) out += "\n## Other commands\n\n" + builtins;
  return out;
}

// The factory goes unused; the command reaches the tree it belongs to through self.Root(), so the
// output follows whatever commands are registered when it runs.
std::unique_ptr<cli::Command> newReferenceCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("reference");
  cmd->short_help = "Print the command reference that the skill carries (reference.md)";
  cmd->hidden = true;
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  cmd->run = [](cli::Command& self, const cli::Args&, output::Streams& io) -> Result<void> {
    *io.out << CommandReference(self.Root());
    // Flushed so the whole reference has reached the stream before run returns.
    io.out->flush();
    return Ok();
  };
  return cmd;
}

}  // namespace tarn::cmd::skillcmd
