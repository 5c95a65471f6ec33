/*
 * Builds the help, completion and hidden __complete commands that AddDefaultCommands attaches to a
 * root with subcommands. Each sets skip_pre_run, so it runs without the root's persistent pre-run
 * hook. help walks down from the root through the given words with FindChild, completion holds one
 * child per shell that prints its script for the root's name, and __complete hands its raw words
 * to Complete.
 */
#include "cli/builtin.h"

#include <fmt/format.h>

#include "cli/args.h"
#include "cli/completion.h"
#include "cli/parser.h"
#include "core/strings.h"

namespace tarn::cli {

namespace {

std::unique_ptr<Command> newHelpCmd(const std::string& program) {
  auto cmd = std::make_unique<Command>("help [command]");
  cmd->short_help = "Help about any command";
  cmd->long_help = fmt::format(
      "Help provides help for any command in the application.\n"
      "Simply type {} help [path to command] for full details.",
      program);
  cmd->skip_pre_run = true;
  cmd->run = [](Command& self, const Args& args, output::Streams& io) -> Result<void> {
    Command* target = &self.Root();
    // Each word must name a child or alias of the command before it; "help auth list" descends
    // root, auth, list and prints list's help, while no words print the root's.
    for (const auto& word : args) {
      Command* child = target->FindChild(word);
      if (child == nullptr) {
        return Fail(
            fmt::format("unknown help topic {} for {}", Quote(word), Quote(target->CommandPath())));
      }
      target = child;
    }
    *io.out << target->HelpString();
    return Ok();
  };
  // Offers the visible subcommands of the command the typed words reach, sorted by name; an
  // unknown word yields no candidates.
  cmd->complete_args = [](Command& self, const Args& args, std::string_view) {
    Command* target = &self.Root();
    for (const auto& word : args) {
      target = target->FindChild(word);
      if (target == nullptr) return std::vector<std::string>{};
    }
    std::vector<std::string> names;
    for (const Command* c : target->AvailableCommands()) names.push_back(c->Name());
    return names;
  };
  return cmd;
}

using ScriptFn = std::string (*)(std::string_view);

std::unique_ptr<Command> newShellCmd(const std::string& program, std::string shell,
                                     std::string how_to_load, ScriptFn script) {
  auto cmd = std::make_unique<Command>(shell);
  cmd->short_help = fmt::format("Generate the autocompletion script for {}", shell);
  cmd->long_help = fmt::format(
      "Generate the autocompletion script for {} for the {} shell.\n\n"
      "To load completions in your current shell session:\n\n\t{}\n",
      program, shell, how_to_load);
  cmd->skip_pre_run = true;
  cmd->args = NoArgs;
  // The script is generated from the root's name as the tree holds it when the command runs.
  cmd->run = [script](Command& self, const Args&, output::Streams& io) -> Result<void> {
    *io.out << script(self.Root().Name());
    return Ok();
  };
  return cmd;
}

std::unique_ptr<Command> newCompletionCmd(const std::string& program) {
  auto cmd = std::make_unique<Command>("completion");
  cmd->short_help = "Generate the autocompletion script for the specified shell";
  cmd->long_help = fmt::format(
      "Generate the autocompletion script for {} for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.",
      program);
  cmd->AddCommand(newShellCmd(program, "bash", fmt::format("source <({} completion bash)", program),
                              BashCompletionScript));
  cmd->AddCommand(newShellCmd(program, "fish", fmt::format("{} completion fish | source", program),
                              FishCompletionScript));
  cmd->AddCommand(
      newShellCmd(program, "powershell",
                  fmt::format("{} completion powershell | Out-String | Invoke-Expression", program),
                  PowerShellCompletionScript));
  cmd->AddCommand(newShellCmd(program, "zsh", fmt::format("source <({} completion zsh)", program),
                              ZshCompletionScript));
  return cmd;
}

std::unique_ptr<Command> newCompleteCmd() {
  auto cmd = std::make_unique<Command>("__complete [words...]");
  cmd->short_help = "Print completion candidates for a partial command line";
  cmd->hidden = true;
  // Flag parsing is off so that words such as --out reach Complete as ordinary arguments.
  cmd->disable_flag_parsing = true;
  cmd->skip_pre_run = true;
  cmd->run = [](Command& self, const Args& args, output::Streams& io) -> Result<void> {
    *io.out << Complete(self.Root(), args).Protocol();
    return Ok();
  };
  return cmd;
}

}  // namespace

void AddDefaultCommands(Command& root) {
  // A root without subcommands is left as it is.
  if (root.Commands().empty()) return;
  std::string program = root.Name();
  // Each command is added only when no child or alias already takes its name, so a command the
  // program defines itself stays in place.
  if (root.FindChild("help") == nullptr) root.AddCommand(newHelpCmd(program));
  if (root.FindChild("completion") == nullptr) root.AddCommand(newCompletionCmd(program));
  if (root.FindChild("__complete") == nullptr) root.AddCommand(newCompleteCmd());
}

}  // namespace tarn::cli
