// The command shell as a user meets it: exact texts, streams and exit statuses of the real
// binary (the parser is covered in depth by tests/unit/cli).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/device_hosts.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTarn;

// Runs the binary with only the arguments set; every other RunOptions field is left at its default
// by the designated initializer.
RunResult tarn(std::vector<std::string> args) { return RunTarn({.args = std::move(args)}); }

// The usage part of a command's help, as printed after an argument-count error.
std::string usageOf(std::vector<std::string> command) {
  // The vector is taken by value, so appending --help leaves the caller's list untouched; for
  // {"update"} this runs "tarn update --help".
  command.push_back("--help");
  std::string help = tarn(command).out;
  // If the help has no "Usage:", find returns npos and substr throws std::out_of_range, so the
  // test aborts instead of comparing against a wrong prefix.
  return help.substr(help.find("Usage:"));
}

// The expected start of the root help. The first test requires it verbatim for every way of
// reaching that help, including the blank line before "Usage:".
const char kRootHelpStart[] =
    "tarn talks to a TarnOS gateway: the local machine by default (http://127.0.0.1), or a "
    "device registered with \"tarn auth login\".\n\nUsage:\n  tarn [command]\n";

// Each case must exit with 0, print nothing on stderr and start stdout with its prefix. An invalid
// "-o xml" does not block help or version here, while "update -o xml" fails in the errors test
// below. A group given no subcommand, or an unknown one such as "device bogus", prints its own
// help instead of an error.
TEST(ShellTest, HelpAndVersionSucceedOnStdout) {
  struct Case {
    std::vector<std::string> args;
    std::string out_starts;
  } cases[] = {
      {{}, kRootHelpStart},
      {{"-o", "xml"}, kRootHelpStart},
      {{"--help"}, kRootHelpStart},
      {{"help"}, kRootHelpStart},
      {{"--version"}, "tarn version "},
      {{"-v"}, "tarn version "},
      {{"-o", "xml", "--version"}, "tarn version "},
      {{"device"}, "TarnOS Device Management (devices, telemetry, settings, commands)\n\n"},
      {{"device", "bogus"}, "TarnOS Device Management (devices, telemetry, settings, commands)\n"},
      {{"auth"}, "Manage TarnOS host identities\n\nUsage:\n"},
      // The group's long help leads its help text.
      {{"skill", "-o", "xml"},
       "The Agent Skill packages tarn usage knowledge (SKILL.md) for coding\nagents such as "
       "Claude Code and Codex."},
      {{"help", "update"}, "Update tarn itself to the latest release\n\nUsage:\n"},
      {{"update", "-h"}, "Update tarn itself to the latest release\n\nUsage:\n"},
  };
  for (const auto& c : cases) {
    RunResult r = tarn(c.args);
    // Renders the argument vector so that a failing expectation names the case it came from.
    std::string line = ::testing::PrintToString(c.args);
    // stderr is appended so that a wrong status shows the binary's own message.
    EXPECT_EQ(r.exit_code, 0) << line << r.err;
    EXPECT_THAT(r.out, StartsWith(c.out_starts)) << line;
    EXPECT_EQ(r.err, "") << line;
  }
}

// MatchesRegex must match the whole string, so the output has to be exactly one line with three
// space-free fields and the trailing newline; any extra output fails.
TEST(ShellTest, VersionLine) {
  RunResult r = tarn({"--version"});
  // "unknown" in a plain build; a release build stamps version, commit and time.
  EXPECT_THAT(r.out,
              ::testing::MatchesRegex("tarn version [^ ]+ \\(commit [^ ]+, built [^ ]+\\)\n"));
  // The short flag must print byte for byte what --version printed.
  EXPECT_EQ(tarn({"-v"}).out, r.out);
}

// Output that cannot be written is the command's failure, never a silent success: a full device
// (the last write or the final flush fails) and a closed standard output.
TEST(ShellTest, AFailedWriteIsTheCommandsFailure) {
  struct Case {
    // Each fragment is appended to exec '<binary>': " --version >/dev/full" sends stdout to a
    // device that rejects writes with ENOSPC, and ">&-" closes descriptor 1 so writes get EBADF.
    std::string line;  // after the binary's path, for sh -c
    std::string err;
  } cases[] = {
      {" --version >/dev/full", "write error: No space left on device\n"},
      {" completion bash >/dev/full", "write error: No space left on device\n"},
      {" device --help >/dev/full", "write error: No space left on device\n"},
      {" --version >&-", "write error: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    // exec makes tarn replace the shell, so the redirection applies to tarn itself and the status
    // reported is tarn's own.
    RunResult r = testsupport::RunProgram(
        "sh", {.args = {"-c", "exec '" + std::string(TARN_BIN) + "'" + c.line}});
    EXPECT_EQ(r.exit_code, 1) << c.line;
    // stderr must be exactly the one "write error:" line, with nothing else around it.
    EXPECT_EQ(r.err, c.err) << c.line;
  }
  // Written in full, the same commands succeed.
  EXPECT_EQ(tarn({"--version"}).exit_code, 0);
}

TEST(ShellTest, RootHelpListsGlobalOptionsAndGroups) {
  // No arguments prints the root help, as the first case of the help test shows.
  std::string out = tarn({}).out;
  EXPECT_THAT(out, HasSubstr("Available Commands:\n"
                             "  auth        Manage TarnOS host identities\n"
                             "  completion  Generate the autocompletion script for the specified "
                             "shell\n"
                             "  device      TarnOS Device Management (devices, telemetry, "
                             "settings, commands)\n"
                             "  exporter    Serve the hosts' telemetry to Prometheus\n"
                             "  help        Help about any command\n"
                             "  skill       Install and update the tarn Agent Skill for coding "
                             "agents\n"
                             "  update      Update tarn itself to the latest release\n"));
  // The longest option with its type, --request-timeout duration, sets the column.
  EXPECT_THAT(out, HasSubstr("  -o, --output string              output format: table|json|yaml "
                             "(default \"table\")\n"));
  // All option descriptions start in one column. A longer option added later would shift the
  // padding inside every one of these literals.
  EXPECT_THAT(out, HasSubstr("  -v, --version                    version for tarn\n"));
  EXPECT_THAT(out, HasSubstr("      --insecure                   skip TLS certificate verification "
                             "(for a gateway with a self-signed certificate)\n"));
  EXPECT_THAT(out, HasSubstr("      --request-timeout duration   give up on any HTTP exchange that "
                             "takes longer than this, e.g. 30s (default no limit, env "
                             "TARN_REQUEST_TIMEOUT)\n"));
}

// Every case must exit with 1, leave stdout empty and print exactly the expected stderr.
TEST(ShellTest, ErrorsGoToStderrWithStatusOne) {
  // Built once from the live help. An argument error prints this usage first, then a blank line,
  // then the Error line.
  std::string update_usage = usageOf({"update"});
  // The cases show that the format check is case-sensitive ("JSON" fails) and does not trim its
  // value ("--output= json" keeps the leading space). They also show that a mistyped command gets
  // a "Did you mean" hint only when a close name exists ("devcie" but not "bogus").
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"devcie"},
       "Error: unknown command \"devcie\" for \"tarn\"\n\nDid you mean this?\n\tdevice\n\n"
       "Run 'tarn --help' for usage.\n"},
      {{"bogus"}, "Error: unknown command \"bogus\" for \"tarn\"\nRun 'tarn --help' for usage.\n"},
      {{"--profile", "a", "bogus"},
       "Error: unknown command \"bogus\" for \"tarn\"\nRun 'tarn --help' for usage.\n"},
      {{"device", "--version"}, "Error: unknown flag: --version\n"},
      {{"device", "-v"}, "Error: unknown shorthand flag: 'v' in -v\n"},
      {{"--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"update", "--output"}, "Error: flag needs an argument: --output\n"},
      {{"update", "-o"}, "Error: flag needs an argument: 'o' in -o\n"},
      {{"update", "-o", "xml"},
       "Error: invalid output format \"xml\" (expected table, json or yaml)\n"},
      {{"-o", "JSON", "update"},
       "Error: invalid output format \"JSON\" (expected table, json or yaml)\n"},
      {{"update", "--output= json"},
       "Error: invalid output format \" json\" (expected table, json or yaml)\n"},
      {{"update", "extra"},
       update_usage + "\nError: unknown command \"extra\" for \"tarn update\"\n"},
      // The argument check runs before the output check.
      {{"update", "extra", "-o", "xml"},
       update_usage + "\nError: unknown command \"extra\" for \"tarn update\"\n"},
      {{"update", "--insecure=maybe"},
       "Error: invalid argument \"maybe\" for \"--insecure\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax\n"},
      {{"help", "nope"}, "Error: unknown help topic \"nope\" for \"tarn\"\n"},
      // The output check comes before any network call.
      {{"device", "ls", "-o", "xml"},
       "Error: invalid output format \"xml\" (expected table, json or yaml)\n"},
      {{"device", "ls", "-o", "JSON"},
       "Error: invalid output format \"JSON\" (expected table, json or yaml)\n"},
      {{"device", "get"}, usageOf({"device", "get"}) + "\nError: accepts 1 arg(s), received 0\n"},
      {{"auth", "list", "extra"},
       usageOf({"auth", "list"}) + "\nError: unknown command \"extra\" for \"tarn auth list\"\n"},
  };
  for (const auto& c : cases) {
    RunResult r = tarn(c.args);
    std::string line = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_code, 1) << line;
    EXPECT_EQ(r.out, "") << line;
    EXPECT_EQ(r.err, c.err) << line;
  }
}

TEST(ShellTest, GlobalOptionsAreAcceptedAnywhere) {
  // A simulated host holding the kTwoDevices set at a fixed loopback address; ASSERT stops the
  // test if it failed to start.
  auto host = testsupport::StartHost("127.0.0.61", testsupport::kTwoDevices);
  ASSERT_TRUE(host) << host.error().message();
  // The active alias is not registered, so only a --profile that reached the command works.
  std::string config = testsupport::ConfigFor({{"a", &*host}});
  // Overwrites everything before the first newline of the config with "current: gone". If there
  // were no newline, npos would make the whole string be replaced.
  config.replace(0, config.find('\n'), "current: gone");
  testsupport::ScratchDir home;
  home.WriteFile(testsupport::kConfigPath, config, 0600);
  auto run = [&](std::vector<std::string> args) {
    // Every run reads the scratch home, so each one sees the altered config.
    return RunTarn({.args = std::move(args), .home = home.Path()});
  };

  // The baseline, with --profile placed before the command. Every other placement below must
  // produce the same bytes.
  RunResult want = run({"--profile", "a", "device", "ls"});
  EXPECT_EQ(want.exit_code, 0) << want.err;
  EXPECT_THAT(want.out, StartsWith("ID     KIND  NAME      STATE     CAPABILITIES\n"));
  // Each placement must exit with 0, keep stderr empty and match the baseline stdout exactly.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"device", "ls", "--profile", "a"},
        {"device", "--profile=a", "ls"},
        {"-o=table", "device", "ls", "--insecure=false", "--profile", "a"},
        // Per-profile blocks need several profiles; with one it changes nothing.
        {"device", "ls", "--profile", "a", "--per-profile"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.exit_code, 0) << ::testing::PrintToString(args) << r.err;
    EXPECT_EQ(r.out, want.out) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
  }
  // Without the flag the run falls back to the active alias "gone" and fails. This proves the runs
  // above succeeded because of where --profile was placed.
  RunResult without = run({"device", "ls"});
  EXPECT_EQ(without.exit_code, 1);
  EXPECT_EQ(without.err, "Error: no such profile \"gone\" (see \"tarn auth list\")\n");
}

TEST(ShellTest, CompletionScriptsAndCandidates) {
  // Each generated script must contain the __complete entry point that the following lines call
  // directly.
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    RunResult r = tarn({"completion", shell});
    EXPECT_EQ(r.exit_code, 0) << shell;
    EXPECT_THAT(r.out, HasSubstr("__complete")) << shell;
  }
  RunResult r = tarn({"__complete", "--output", ""});
  // An empty word after --output yields the three formats, one per line, then the directive line
  // ":4".
  EXPECT_EQ(r.out, "table\njson\nyaml\n:4\n");
  // A command candidate carries a tab and then its short description.
  EXPECT_THAT(tarn({"__complete", ""}).out, HasSubstr("auth\tManage TarnOS host identities\n"));
  // The prefix "--ch" must put --check, with its description, first.
  EXPECT_THAT(tarn({"__complete", "update", "--ch"}).out,
              StartsWith("--check\tonly report whether an update is available\n"));
}

// The bash script, sourced into a real bash, answers a completion request.
TEST(ShellTest, BashCompletionWorksInBash) {
  // The directory holding the built binary, which is put first on PATH below.
  std::string bin_dir = std::filesystem::path(TARN_BIN).parent_path();
  testsupport::ScratchDir dir;
  std::string script = dir.WriteFile("tarn.bash", tarn({"completion", "bash"}).out);
  struct Case {
    std::string line;
    std::string want;
  } cases[] = {
      {"tarn dev", "device\n"},
      {"tarn --profile x up", "update\n"},
      {"tarn device --outp", "--output\n"},
      {"tarn -o ", "table\njson\nyaml\n"},
      {"tarn --output=y", "yaml\n"},
  };
  for (const auto& c : cases) {
    // Sources the script, sets COMP_LINE with COMP_POINT at its end, calls __tarn_complete and
    // prints COMPREPLY one entry per line. "tarn -o " ends in a space, so the word being completed
    // is empty and all three formats come back.
    std::string program = "source '" + script +
                          "'\n"
                          "COMP_LINE='" +
                          c.line +
                          "'; COMP_POINT=${#COMP_LINE}\n"
                          "__tarn_complete\n"
                          "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    RunResult r = testsupport::RunProgram(
        "bash", {.args = {"-c", program}, .env = {{"PATH", bin_dir + ":/usr/bin:/bin"}}});
    EXPECT_EQ(r.exit_code, 0) << c.line << r.err;
    EXPECT_EQ(r.out, c.want) << c.line;
  }
}

}  // namespace
}  // namespace tarn
