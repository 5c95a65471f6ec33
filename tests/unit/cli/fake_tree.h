#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/command.h"
#include "cmdutil/usage.h"
#include "core/strings.h"

namespace tarn::testsupport {

// What the leaf commands of the fake tree saw when they ran.
struct Seen {
  std::string path;  // command path of the action that ran; empty if none ran
  cli::Args args;
  bool pre_run = false;
  std::string host, output;
  bool insecure = false;
  bool insecure_changed = false;
  int count = 0;
  bool all = false;
  std::vector<std::string> names, sets;
  Duration interval{0};
};

// app
//   --host string, -o/--output string (default "table"), --insecure: persistent
//   dev (group)
//     get <id>   exactly 1 arg; -n/--count int, -a/--all, --names strings, --set stringArray,
//                -i/--interval duration (default 5s)
//     ls         alias "list"; no args
//     last [id]  at most 1 arg
//   version-less leaf "ping" with no argument check
inline std::unique_ptr<cli::Command> FakeTree(Seen& seen) {
  auto root = std::make_unique<cli::Command>("app");
  root->short_help = "A fake application";
  root->version = "1.2.3";
  root->PersistentFlags().String(nullptr, "host", "", "host to talk to");
  root->PersistentFlags().String(nullptr, "output", "table", "output format").Short('o');
  root->PersistentFlags().Bool(nullptr, "insecure", false, "skip checks");
  root->persistent_pre_run = [&seen](cli::Command&, const cli::Args&,
                                     output::Streams&) -> Result<void> {
    seen.pre_run = true;
    return Ok();
  };

  auto record = [&seen](cli::Command& c, const cli::Args& args,
                        output::Streams& io) -> Result<void> {
    seen.path = c.CommandPath();
    seen.args = args;
    const cli::FlagSet& g = c.Root().PersistentFlags();
    seen.host = *g.GetString("host");
    seen.output = *g.GetString("output");
    seen.insecure = *g.GetBool("insecure");
    seen.insecure_changed = c.Changed("insecure");
    *io.out << "ran " << seen.path << "\n";
    return Ok();
  };

  auto dev = std::make_unique<cli::Command>("dev");
  dev->short_help = "Device things";

  auto get = std::make_unique<cli::Command>("get <id>");
  get->short_help = "Get one";
  get->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  get->Flags().Int(&seen.count, "count", 0, "how many").Short('n');
  get->Flags().Bool(&seen.all, "all", false, "everything").Short('a');
  get->Flags().StringList(&seen.names, "names", {}, "names, comma-separated");
  get->Flags().StringArray(&seen.sets, "set", {}, "one field each");
  get->Flags()
      .Duration(&seen.interval, "interval", std::chrono::seconds(5), "poll interval")
      .Short('i');
  get->run = record;
  dev->AddCommand(std::move(get));

  auto ls = std::make_unique<cli::Command>("ls");
  ls->aliases = {"list"};
  ls->short_help = "List all";
  ls->args = cmdutil::WithUsageOnError(cli::NoArgs);
  ls->run = record;
  dev->AddCommand(std::move(ls));

  auto last = std::make_unique<cli::Command>("last [id]");
  last->short_help = "The last one";
  last->args = cmdutil::WithUsageOnError(cli::MaximumNArgs(1));
  last->run = record;
  dev->AddCommand(std::move(last));
  root->AddCommand(std::move(dev));

  auto ping = std::make_unique<cli::Command>("ping");
  ping->short_help = "Ping";
  ping->run = record;
  root->AddCommand(std::move(ping));
  return root;
}

}  // namespace tarn::testsupport
