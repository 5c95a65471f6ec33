// The command reference generated for the skill: what it lists of a tree (and what it leaves
// out), and the JSON keys taken from the records' member descriptions.
#include "cmd/skillcmd/reference.h"

#include <gtest/gtest.h>

#include <optional>

#include "api/device_management/device.h"
#include "cli/builtin.h"
#include "cmdutil/json_shape.h"

namespace tarn::cmd::skillcmd {
namespace {

// A small record whose member descriptions give the keys sensor, value and unit; the optional
// value appears as value? in the reference.
struct ReferenceReading {
  std::string Sensor;
  std::optional<double> Value;
  std::string Unit;
};
constexpr auto JSONMembers(api::codec::Tag<ReferenceReading>) {
  using R = ReferenceReading;
  return api::codec::Record<R>("ReferenceReading", api::codec::Required("sensor", &R::Sensor),
                               api::codec::Optional("value", &R::Value),
                               api::codec::Required("unit", &R::Unit));
}

// A run action that does nothing and succeeds. Commands given one get a Usage line in the
// reference; box, which has none, gets only its subcommand list.
cli::Action referenceNoop() {
  return [](cli::Command&, const cli::Args&, output::Streams&) -> Result<void> { return Ok(); };
}

// app: global --host, -o/--output, --debug[=1]; "box" (alias "b") with "read <id>" and a hidden
// "secret"; "ping" without structured output; the built-in help and completion.
std::unique_ptr<cli::Command> referenceTree() {
  auto root = std::make_unique<cli::Command>("app");
  root->long_help = "app talks to boxes.";
  root->version = "9.9.9";
  root->PersistentFlags().String(nullptr, "host", "", "box address");
  root->PersistentFlags()
      .String(nullptr, "output", "table", "output format: table|json")
      .Short('o');
  // OptionalValue makes the flag render as --debug[=1], with the note that a bare --debug means 1.
  // Hide keeps quiet out of the text entirely.
  root->PersistentFlags().Int(nullptr, "debug", 0, "trace exchanges").OptionalValue("1");
  root->PersistentFlags().Bool(nullptr, "quiet", false, "not shown").Hide();

  auto box = std::make_unique<cli::Command>("box");
  box->short_help = "Boxes";
  box->aliases = {"b"};
  auto read = std::make_unique<cli::Command>("read <id>");
  read->short_help = "Read a box's sensors";
  read->run = referenceNoop();
  read->Flags().Duration(nullptr, "timeout", std::chrono::minutes(5), "give up after this long");
  // The newline in this help text comes out as an indented continuation line under the flag.
  read->Flags().StringArray(nullptr, "set", {}, "a field\n(repeatable)");
  read->Flags().StringList(nullptr, "only", {"a", "b"}, "sensors to read");
  read->Flags().Bool(nullptr, "all", false, "every sensor").Short('a');
  // Two shapes for one command: a list per host, and an object whose line starts with its When
  // condition and ends with its Note.
  read->json = {cmdutil::ListOf<ReferenceReading>(),
                cmdutil::ObjectOf<ReferenceReading>().When("with --one").Note("Rounded.")};
  read->exit_statuses = {{0, "all read"}, {1, "some differ"}, {2, "trouble"}};
  box->AddCommand(std::move(read));
  auto secret = std::make_unique<cli::Command>("secret");
  secret->hidden = true;
  secret->run = referenceNoop();
  box->AddCommand(std::move(secret));
  root->AddCommand(std::move(box));

  auto ping = std::make_unique<cli::Command>("ping");
  ping->short_help = "Ping";
  ping->run = referenceNoop();
  auto counted = std::make_unique<cli::Command>("count");
  counted->short_help = "Count";
  counted->run = referenceNoop();
  // kValue with SameForAnyHosts renders as a plain value never wrapped in host envelopes, unlike
  // the per-host shapes of read.
  counted->json = {
      cli::JSONShape{.form = cli::JSONShape::Form::kValue}.SameForAnyHosts().Note("A number.")};
  root->AddCommand(std::move(ping));
  root->AddCommand(std::move(counted));

  // The built-in help and completion commands land under Other commands. InitDefaultFlags supplies
  // the -v/--version flag that is listed for app alone.
  cli::AddDefaultCommands(*root);
  root->InitDefaultFlags();
  return root;
}

TEST(CommandReference, ListsEveryVisibleCommandWithItsFlagsShapesAndStatuses) {
  auto root = referenceTree();
  std::string reference = CommandReference(*root);

  // rfind starting at position 0 can only match at the start, so this checks a prefix.
  ASSERT_EQ(reference.rfind("# app command reference\n\napp talks to boxes.\n\n", 0), 0)
      << reference;
  size_t globals = reference.find("## Global flags");
  ASSERT_NE(globals, std::string::npos) << reference;
  // Flags and commands are listed in name order, not in the order they were added: count before
  // ping, --all before --timeout. Defaults render by type: empty for a string or array, [a,b] for
  // a list, 5m0s for five minutes.
  EXPECT_EQ(reference.substr(globals), R"(## Global flags

Accepted by every command, before or after the command's name.

- `--debug[=1]` (int, default `0`; bare `--debug` means 1): trace exchanges
- `--host` (string, default empty): box address
- `-o`, `--output` (string, default `table`): output format: table|json

Of `app` alone:

- `-v`, `--version` (bool, default `false`): version for app

## Commands

### `app box`

Boxes

Subcommands: `read`; alias `b`

### `app box read`

Read a box's sensors

Usage: `app box read <id> [flags]`

Flags:

- `-a`, `--all` (bool, default `false`): every sensor
- `--only` (strings, default `[a,b]`): sensors to read
- `--set` (stringArray, default empty): a field
  (repeatable)
- `--timeout` (duration, default `5m0s`): give up after this long

JSON (`-o json`):

- a list of objects with the keys `sensor`, `value?`, `unit`; per host.
- with --one: one object with the keys `sensor`, `value?`, `unit`; per host. Rounded.

Exit status:

- 0: all read
- 1: some differ
- 2: trouble

### `app count`

Count

Usage: `app count [flags]`

JSON (`-o json`):

- a plain JSON value; never wrapped in host envelopes. A number.

### `app ping`

Ping

Usage: `app ping [flags]`

JSON: none; `-o json` does not change the output.

## Other commands

- `app completion bash|fish|powershell|zsh`: Generate the autocompletion script for the specified shell
- `app help [command]`: Help about any command
)");
  // The hidden command, the hidden flag and the internal __complete command appear nowhere in the
  // text.
  EXPECT_EQ(reference.find("secret"), std::string::npos);
  EXPECT_EQ(reference.find("quiet"), std::string::npos);
  EXPECT_EQ(reference.find("__complete"), std::string::npos);
}

TEST(CommandReference, TakesTheKeysFromTheRecordsDescription) {
  // Keys come from the Device record's member descriptions, with ? on the optional members.
  EXPECT_EQ(cmdutil::RecordKeys<api::device_management::Device>(),
            (std::vector<std::string>{"capabilities", "detail?", "id", "kind", "name?", "relations",
                                      "state"}));
  cli::JSONShape list = cmdutil::ListOf<api::device_management::DeviceRelation>();
  EXPECT_EQ(list.form, cli::JSONShape::Form::kList);
  EXPECT_EQ(list.keys, (std::vector<std::string>{"target", "type"}));
  // ListOf marks the shape as a list with one answer per host.
  EXPECT_TRUE(list.per_host);
}

}  // namespace
}  // namespace tarn::cmd::skillcmd
