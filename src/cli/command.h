#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag.h"
#include "cli/output_shape.h"
#include "core/error.h"
#include "output/streams.h"

namespace tarn::cli {

class Command;
using Args = std::vector<std::string>;

// Checks a command's positional arguments before its action runs (see cli/args.h).
using ArgsValidator = std::function<Result<void>(Command& cmd, const Args& args)>;
// A command's work, and the root's pre-run hook: the running command (for its flags and for
// SilenceErrors), the positional arguments, and the streams to write to.
using Action = std::function<Result<void>(Command& cmd, const Args& args, output::Streams& io)>;
// Candidates for the positional argument being completed (shell completion).
using ArgsCompleter =
    std::function<std::vector<std::string>(Command& cmd, const Args& args, std::string_view word)>;

// What a run of a command line came to. On failure the caller prints "Error: " and the message
// on standard error unless `silenced`, then `hint` (if any), and exits with `exit_status`.
struct Outcome {
  std::optional<Error> error;
  bool silenced = false;
  std::string hint;
  int exit_status = 0;
  // The status of a failure found after the command ended (its output could not be written):
  // the command's status for trouble, 1 unless it names another.
  int failure_status = 1;
};

// A node of the command tree. Texts and behaviour are plain members, set after construction;
// flags and children through the methods below. A tree runs one command line: flags remember
// whether they were given, so build a fresh tree for every run.
class Command {
 public:
  explicit Command(std::string use = "");
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // "get <device_id>": the first word is the command's name, the rest documents the arguments.
  std::string use;
  std::string short_help;
  std::string long_help;
  // Shown under "Examples:" as written (indent each line yourself).
  std::string example;
  std::vector<std::string> aliases;
  // Root only: when set, the root gets -v/--version, which prints "<name> version <version>".
  std::string version;
  // Left out of help and completion, still runnable.
  bool hidden = false;
  // Every word after the command name is a positional argument (no flags, no --help).
  bool disable_flag_parsing = false;
  // Set on the built-in help and completion commands, which must work whatever the root's
  // pre-run hook thinks of the global flags.
  bool skip_pre_run = false;
  // The exit status when this command fails, whatever failed: its flags or arguments, the
  // pre-run hook or the action; the action can choose another one with ExitWith.
  int exit_status_on_error = 1;
  // Empty: any positional arguments are accepted.
  ArgsValidator args;
  // Empty: the command is a group, and running it prints its help.
  Action run;
  // Runs after argument checks and before the action of this command or any descendant; the
  // nearest one up the tree wins.
  Action persistent_pre_run;
  ArgsCompleter complete_args;
  // For the generated command reference only: the documents the command writes under
  // -o json|yaml (none: it has no structured output), and the exit statuses it gives a meaning
  // of its own (none: 0 on success, 1 on any error).
  std::vector<JSONShape> json;
  std::vector<ExitStatus> exit_statuses;

  // Adds a child at the end and returns it.
  Command& AddCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  Command* Parent() const { return parent_; }
  Command& Root();
  // The child named `word` or having it as an alias, or nullptr.
  Command* FindChild(std::string_view word) const;

  std::string Name() const;
  // "tarn auth list".
  std::string CommandPath() const;
  // "tarn auth list [flags]".
  std::string UseLine() const;
  bool Runnable() const { return static_cast<bool>(run); }
  // Children shown in help (not hidden).
  std::vector<const Command*> AvailableCommands() const;

  // Flags of this command only.
  FlagSet& Flags() { return local_flags_; }
  // Flags of this command and all its descendants (--host on the root, for example).
  FlagSet& PersistentFlags() { return persistent_flags_; }
  const FlagSet& Flags() const { return local_flags_; }
  const FlagSet& PersistentFlags() const { return persistent_flags_; }
  // A flag that applies to this command: its own, then its persistent ones, then those it
  // inherits, nearest ancestor first. nullptr when none matches.
  Flag* LookupFlag(std::string_view name) const;
  Flag* LookupShortFlag(char shorthand) const;
  // Local and own persistent flags (help's "Flags:"), and inherited ones ("Global Flags:").
  std::vector<Flag*> LocalFlags() const;
  std::vector<Flag*> InheritedFlags() const;
  // Whether the flag was given on the command line; false for an unknown flag.
  bool Changed(std::string_view name) const;

  // The streams of the run in progress (those given to Execute); the process's standard streams
  // outside a run. For code that gets the command but not the streams, such as validators.
  output::Streams& IO();

  // Asks that the error this command returns is not printed (the exit status is unchanged).
  void SilenceErrors() { errors_silenced_ = true; }
  bool ErrorsSilenced() const { return errors_silenced_; }
  // Asks that the error this command returns ends the run with `status` (not 0) in place of
  // exit_status_on_error, as diff ends with 1 when its inputs differ and 2 on trouble.
  void ExitWith(int status) { chosen_exit_status_ = status; }
  // The exit status that a failure of this command ends with.
  int ExitStatusOnError() const {
    return chosen_exit_status_ != 0 ? chosen_exit_status_ : exit_status_on_error;
  }

  // Adds -h/--help to every command of the tree and -v/--version to the root if it has a
  // version. Execute does this; tests that render help without running call it themselves.
  void InitDefaultFlags();

  // Usage text: "Usage:" and the use lines, aliases, examples, subcommands and flags; ends
  // with a newline.
  std::string UsageString() const;
  // Full help: the long help (or the short one), a blank line, then the usage.
  std::string HelpString() const;

  // Runs a command line (the words after the program name) on this root: finds the command,
  // parses flags, handles --help/--version, prints a group's help, checks the arguments, runs
  // the pre-run hook and the action.
  Outcome Execute(const Args& line, output::Streams& io);

  // Storage owned by the command for an options struct that flags bind to; lives as long as
  // the command: auto& opts = cmd->MakeOptions<ListOptions>();
  template <typename T>
  T& MakeOptions() {
    auto storage = std::make_shared<T>();
    T& ref = *storage;
    owned_.push_back(std::move(storage));
    return ref;
  }

 private:
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet local_flags_;
  FlagSet persistent_flags_;
  std::vector<std::shared_ptr<void>> owned_;
  bool errors_silenced_ = false;
  int chosen_exit_status_ = 0;
  output::Streams* io_ = nullptr;
};

}  // namespace tarn::cli
