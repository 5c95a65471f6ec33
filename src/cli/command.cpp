/*
 * Implements the command tree: each Command owns its children and points back to its parent, and
 * name, path, flag and stream lookups walk up those parent links. Execute on the root adds the
 * default commands and flags, records the streams, finds the target command from the words and
 * parses its flags. It then answers --help, --version or a non-runnable command with help, or
 * checks positional arguments, runs the nearest persistent pre-run hook and the command's run.
 * Each failure becomes an Outcome carrying the failing command's silencing and exit statuses.
 */
#include "cli/command.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/builtin.h"
#include "cli/parser.h"
#include "cli/suggest.h"
#include "core/strings.h"

namespace tarn::cli {

Command::Command(std::string use_line) : use(std::move(use_line)) {}

// Ownership moves to this command; the returned reference stays valid as the vector grows, since
// each child lives on the heap.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

// Exact names are tried on all children before any alias, so a child's name wins over another
// child's equal alias.
Command* Command::FindChild(std::string_view word) const {
  for (const auto& child : children_) {
    if (child->Name() == word) return child.get();
  }
  for (const auto& child : children_) {
    for (const auto& alias : child->aliases) {
      if (alias == word) return child.get();
    }
  }
  return nullptr;
}

// The name is the use line up to its first space: "help [command]" gives help.
std::string Command::Name() const {
  size_t end = use.find(' ');
  return use.substr(0, end);
}

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ == nullptr ? use : parent_->CommandPath() + " " + use;
  bool has_flags = !LocalFlags().empty() || !InheritedFlags().empty();
  if (has_flags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

std::vector<const Command*> Command::AvailableCommands() const {
  std::vector<const Command*> out;
  for (const auto& child : children_) {
    if (!child->hidden) out.push_back(child.get());
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

// Local flags come first, then persistent flags from this command up to the root, so the nearest
// definition wins.
Flag* Command::LookupFlag(std::string_view name) const {
  if (Flag* f = local_flags_.Lookup(name)) return f;
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (Flag* f = c->persistent_flags_.Lookup(name)) return f;
  }
  return nullptr;
}

Flag* Command::LookupShortFlag(char shorthand) const {
  if (Flag* f = local_flags_.LookupShort(shorthand)) return f;
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (Flag* f = c->persistent_flags_.LookupShort(shorthand)) return f;
  }
  return nullptr;
}

std::vector<Flag*> Command::LocalFlags() const {
  std::vector<Flag*> out = local_flags_.Flags();
  for (Flag* f : persistent_flags_.Flags()) {
    if (local_flags_.Lookup(f->name()) == nullptr) out.push_back(f);
  }
  return out;
}

std::vector<Flag*> Command::InheritedFlags() const {
  std::vector<Flag*> out;
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (Flag* f : c->persistent_flags_.Flags()) {
      // A flag of the same name closer to this command shadows the inherited one.
      if (LookupFlag(f->name()) == f) out.push_back(f);
    }
  }
  return out;
}

bool Command::Changed(std::string_view name) const {
  const Flag* f = LookupFlag(name);
  return f != nullptr && f->Changed();
}

// Uses the streams of the nearest command with io_ set, which Execute sets on the command it was
// called on.
output::Streams& Command::IO() {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    if (c->io_ != nullptr) return *c->io_;
  }
  // Outside a run (a validator called on its own) there is only the process's standard streams.
  static output::Streams standard = output::Streams::System();
  return standard;
}

// Adds --help/-h to every command and --version/-v to a root with a version, each skipped when a
// flag of that name is already reachable, and the short letter taken only when free.
void Command::InitDefaultFlags() {
  if (LookupFlag("help") == nullptr) {
    Flag& help = local_flags_.Bool(nullptr, "help", false, "help for " + Name());
    if (LookupShortFlag('h') == nullptr) help.Short('h');
  }
  if (parent_ == nullptr && !version.empty() && LookupFlag("version") == nullptr) {
    Flag& v = local_flags_.Bool(nullptr, "version", false, "version for " + Name());
    if (LookupShortFlag('v') == nullptr) v.Short('v');
  }
  for (auto& child : children_) child->InitDefaultFlags();
}

namespace {

const Action* findPreRun(const Command& cmd) {
  for (const Command* c = &cmd; c != nullptr; c = c->Parent()) {
    if (c->persistent_pre_run) return &c->persistent_pre_run;
  }
  return nullptr;
}

Outcome failure(const Command& cmd, Error error) {
  Outcome out;
  out.error = std::move(error);
  out.silenced = cmd.ErrorsSilenced();
  out.exit_status = cmd.ExitStatusOnError();
  out.failure_status = cmd.exit_status_on_error;
  return out;
}

}  // namespace

Outcome Command::Execute(const Args& line, output::Streams& io) {
  AddDefaultCommands(*this);
  InitDefaultFlags();
  io_ = &io;

  FoundCommand found = FindCommand(*this, line);
  Command& cmd = *found.cmd;
  // The root has no arguments of its own, so a stray word there is a mistyped command.
  if (&cmd == this && !args && !children_.empty() && found.stray_word) {
    std::string message =
        fmt::format("unknown command {} for {}", Quote(*found.stray_word), Quote(CommandPath()));
    std::vector<std::string> suggestions = SuggestionsFor(*this, *found.stray_word);
    if (!suggestions.empty()) {
      message += "\n\nDid you mean this?\n";
      for (const auto& s : suggestions) message += "\t" + s + "\n";
    }
    Outcome out = failure(cmd, Error(message));
    out.hint = fmt::format("Run '{} --help' for usage.\n", CommandPath());
    return out;
  }

  Result<Args> positional = ParseFlags(cmd, found.rest);
  if (!positional) return failure(cmd, positional.error());

  if (!cmd.disable_flag_parsing) {
    const Flag* help = cmd.LookupFlag("help");
    // Help is shown only when --help was given and reads true, so --help=false goes on to run.
    if (help != nullptr && help->Changed() && help->ValueText() == "true") {
      *io.out << cmd.HelpString();
      return {};
    }
    if (&cmd == this && !version.empty() && cmd.local_flags_.GetBool("version").value_or(false)) {
      *io.out << fmt::format("{} version {}\n", Name(), version);
      return {};
    }
  }
  // A command that is not runnable prints its help and succeeds.
  if (!cmd.Runnable()) {
    *io.out << cmd.HelpString();
    return {};
  }
  if (cmd.args) {
    if (auto ok = cmd.args(cmd, *positional); !ok) return failure(cmd, ok.error());
  }
  // The hook runs after the argument check, so wrong arguments fail before any hook's work, and
  // only the nearest hook up the tree runs.
  if (!cmd.skip_pre_run) {
    if (const Action* hook = findPreRun(cmd)) {
      if (auto ok = (*hook)(cmd, *positional, io); !ok) return failure(cmd, ok.error());
    }
  }
  if (auto ok = cmd.run(cmd, *positional, io); !ok) return failure(cmd, ok.error());
  // Success still carries exit_status_on_error so that a failure found after the run, such as a
  // write error, can use it.
  return {.failure_status = cmd.exit_status_on_error};
}

}  // namespace tarn::cli
