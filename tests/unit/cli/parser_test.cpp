/*
 * Drives a small fake command tree from FakeTree through Execute with captured streams, and checks
 * what reaches the commands. That covers the command path, positional words and flag values
 * recorded in Seen, along with the error text, hint, silenced mark, exit status and the stdout and
 * stderr text. The run helper builds a fresh tree for each line and returns a Trace with all of
 * these. The cases cover where flags may sit among command names, value spellings, typed and bool
 * flags, flag and argument errors, root suggestions, help and version, exit statuses, the pre-run
 * hook and FindCommand on its own.
 */
#include "cli/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/streams.h"
#include "tests/unit/cli/fake_tree.h"

namespace tarn::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::FakeTree;
using testsupport::Seen;

// Everything one run leaves behind: what the fake commands recorded, the Outcome, and the text
// captured from stdout and stderr.
struct Trace {
  Seen seen;
  Outcome outcome;
  std::string out, err;
};

// Builds a new tree for every line, so no flag value or Seen record carries over between cases.
Trace run(const std::string& line) {
  Trace r;
  auto root = FakeTree(r.seen);
  output::CapturedStreams io;
  // Words are split on single spaces only. The empty line is mapped to no arguments at all, which
  // is how the help case runs the bare root.
  Args args = line.empty() ? Args{} : Split(line, ' ');
  r.outcome = root->Execute(args, io.Streams());
  r.out = io.Out();
  r.err = io.Err();
  return r;
}

// Yields "" on success, so expectations compare error text directly and "no error" is written as
// an empty string.
std::string errorOf(const Trace& r) { return r.outcome.error ? r.outcome.error->message() : ""; }

// Flags may sit before, between or after command names, so the parser must skip each flag's value
// while looking for the next command word. Once the leaf is reached, later words are arguments
// even when they name a sibling. "--" ends flag parsing, and a lone "-" is an ordinary argument.
TEST(ParserTest, FindsTheCommandWhereverTheFlagsAre) {
  struct Case {
    std::string line;
    std::string path;
    Args args;
  } cases[] = {
      {"dev get x", "app dev get", {"x"}},
      {"--host h dev get x", "app dev get", {"x"}},
      {"dev --host h get x", "app dev get", {"x"}},
      {"dev get --host h x", "app dev get", {"x"}},
      {"dev get x --host h", "app dev get", {"x"}},
      // The value of --host is not taken for a command name.
      {"--host dev dev get x", "app dev get", {"x"}},
      {"-o dev dev get x", "app dev get", {"x"}},
      {"dev list", "app dev ls", {}},
      // A word after the leaf that names a sibling stays an argument.
      {"dev get ls", "app dev get", {"ls"}},
      {"dev get -- -x", "app dev get", {"-x"}},
      {"dev get -- --host", "app dev get", {"--host"}},
      {"dev get -", "app dev get", {"-"}},
  };
  for (const auto& c : cases) {
    Trace r = run(c.line);
    ASSERT_FALSE(r.outcome.error) << c.line << ": " << errorOf(r);
    EXPECT_EQ(r.seen.path, c.path) << c.line;
    EXPECT_EQ(r.seen.args, c.args) << c.line;
  }
  // The host value arrives whether the flag comes before the command path or after the argument.
  // After "--" the word "--host" is only an argument, so host stays empty.
  EXPECT_EQ(run("--host h dev get x").seen.host, "h");
  EXPECT_EQ(run("dev get x --host h").seen.host, "h");
  EXPECT_EQ(run("dev get -- --host").seen.host, "");
}

// The short flag takes its value glued on, as the next word or after "=", and the long flag takes
// it as the next word or after "=". In the last line the flag appears twice, and the later json
// replaces the earlier table.
TEST(ParserTest, ReadsEveryValueSpelling) {
  for (const char* line :
       {"dev get x -ojson", "dev get x -o json", "dev get x -o=json", "dev get x --output json",
        "dev get x --output=json", "-o table dev get x -o json"}) {
    Trace r = run(line);
    ASSERT_FALSE(r.outcome.error) << line << ": " << errorOf(r);
    EXPECT_EQ(r.seen.output, "json") << line;
  }
  // Without the flag the declared default "table" applies. "--output=" sets an empty value rather
  // than falling back to the default or failing.
  EXPECT_EQ(run("dev get x").seen.output, "table");
  EXPECT_EQ(run("dev get x --output=").seen.output, "");
}

// changed records only whether the flag appeared, apart from its value. For example
// "--insecure=false" gives value false with changed true, and "=0" is read as false.
TEST(ParserTest, BoolFlagsAndChanged) {
  struct Case {
    std::string line;
    bool value, changed;
  } cases[] = {
      {"dev get x", false, false},
      {"dev get x --insecure", true, true},
      {"dev get x --insecure=false", false, true},
      {"dev get x --insecure=true", true, true},
      {"dev get x --insecure=0", false, true},
  };
  for (const auto& c : cases) {
    Trace r = run(c.line);
    ASSERT_FALSE(r.outcome.error) << c.line << ": " << errorOf(r);
    EXPECT_EQ(r.seen.insecure, c.value) << c.line;
    EXPECT_EQ(r.seen.insecure_changed, c.changed) << c.line;
  }
  // A bool flag never takes the next word as its value.
  Trace r = run("dev get --insecure false");
  // Here "false" is counted as get's single required argument, which is why the run succeeds.
  EXPECT_EQ(errorOf(r), "");
  EXPECT_THAT(r.seen.args, ElementsAre("false"));
}

TEST(ParserTest, TypedFlags) {
  // "-an7" packs shorthands into one word: -a is a bool and takes nothing, then -n takes the rest
  // of the word, 7, as its value. --names splits on commas and accumulates across repeats (a,b
  // then c). --set keeps each value whole, commas included. "1m30s" parses to 90 seconds.
  Trace r = run("dev get x -an7 --names a,b --names c --set k=1,2 --set j=3 -i 1m30s");
  ASSERT_FALSE(r.outcome.error) << errorOf(r);
  EXPECT_TRUE(r.seen.all);
  EXPECT_EQ(r.seen.count, 7);
  EXPECT_THAT(r.seen.names, ElementsAre("a", "b", "c"));
  EXPECT_THAT(r.seen.sets, ElementsAre("k=1,2", "j=3"));
  EXPECT_EQ(r.seen.interval, std::chrono::seconds(90));

  // Untouched flags keep their declared defaults: a 5s interval and an empty names list. A
  // negative count is given after "=", and a millisecond duration keeps its precision.
  Trace defaults = run("dev get x");
  EXPECT_EQ(defaults.seen.interval, std::chrono::seconds(5));
  EXPECT_THAT(defaults.seen.names, IsEmpty());
  EXPECT_EQ(run("dev get x --count=-3").seen.count, -3);
  EXPECT_EQ(run("dev get x --interval=500ms").seen.interval, std::chrono::milliseconds(500));
}

// Every flag error stops the run before any command acts: no path is recorded, the pre-run hook
// does not run, and stderr stays empty. For "-ax" only the unknown letter is named, as -x, after
// -a was read. The number text 99999999999 fails as out of range for the int flag.
TEST(ParserTest, FlagErrors) {
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"dev get x --foo", "unknown flag: --foo"},
      {"dev get x --foo=1", "unknown flag: --foo"},
      {"dev get x -x", "unknown shorthand flag: 'x' in -x"},
      {"dev get x -ax", "unknown shorthand flag: 'x' in -x"},
      {"dev get x --output", "flag needs an argument: --output"},
      {"dev get x -o", "flag needs an argument: 'o' in -o"},
      {"dev get x ---x", "bad flag syntax: ---x"},
      {"dev get x --count abc",
       "invalid argument \"abc\" for \"-n, --count\" flag: strconv.ParseInt: parsing \"abc\": "
       "invalid syntax"},
      {"dev get x --count 99999999999",
       "invalid argument \"99999999999\" for \"-n, --count\" flag: strconv.ParseInt: parsing "
       "\"99999999999\": value out of range"},
      {"dev get x -i 5",
       "invalid argument \"5\" for \"-i, --interval\" flag: time: missing unit in duration "
       "\"5\""},
      {"dev get x --insecure=maybe",
       "invalid argument \"maybe\" for \"--insecure\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax"},
      // The version flag belongs to the root only.
      {"dev --version", "unknown flag: --version"},
      {"dev get x -v", "unknown shorthand flag: 'v' in -v"},
  };
  for (const auto& c : cases) {
    Trace r = run(c.line);
    EXPECT_EQ(errorOf(r), c.error) << c.line;
    EXPECT_EQ(r.err, "") << c.line;  // no usage after option errors
    EXPECT_EQ(r.seen.path, "") << c.line;
    EXPECT_FALSE(r.seen.pre_run) << c.line;
  }
}

// Argument-count failures, unlike flag errors, print the failing command's usage to stderr while
// stdout stays empty, and the pre-run hook is skipped. "dev ls" takes no arguments, so an extra
// word there is reported as an unknown command of that leaf.
TEST(ParserTest, ArgumentChecksPrintUsageAndSkipTheHook) {
  struct Case {
    std::string line;
    std::string error;
    std::string usage_of;
  } cases[] = {
      {"dev get", "accepts 1 arg(s), received 0", "dev get"},
      {"dev get a b", "accepts 1 arg(s), received 2", "dev get"},
      {"dev ls extra", "unknown command \"extra\" for \"app dev ls\"", "dev ls"},
      {"dev last a b", "accepts at most 1 arg(s), received 2", "dev last"},
  };
  for (const auto& c : cases) {
    Trace r = run(c.line);
    EXPECT_EQ(errorOf(r), c.error) << c.line;
    EXPECT_FALSE(r.seen.pre_run) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
    // The usage, as --help shows it after the description, then a blank line.
    std::string help = run(c.usage_of + " --help").out;
    // The expected stderr is cut from the same command's --help output at "Usage:", so both follow
    // any change to the help layout together.
    EXPECT_EQ(r.err, help.substr(help.find("Usage:")) + "\n") << c.line;
  }
  // "dev last" with no words passes its at-most-one check, and a passing check lets the pre-run
  // hook run.
  Trace ok = run("dev last");
  EXPECT_EQ(errorOf(ok), "");
  EXPECT_TRUE(ok.seen.pre_run);
}

// Unknown words at the root get close command names suggested: letter case is ignored (PNIG finds
// ping), and "hel" lists two candidates. A word too far from every name gets none. The hint comes
// back separately from the error, and nothing is written to stderr.
TEST(ParserTest, UnknownCommandAtTheRootSuggests) {
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"de", "unknown command \"de\" for \"app\"\n\nDid you mean this?\n\tdev\n"},
      {"dve", "unknown command \"dve\" for \"app\"\n\nDid you mean this?\n\tdev\n"},
      {"PNIG", "unknown command \"PNIG\" for \"app\"\n\nDid you mean this?\n\tping\n"},
      {"hel", "unknown command \"hel\" for \"app\"\n\nDid you mean this?\n\tdev\n\thelp\n"},
      {"zzzzzz", "unknown command \"zzzzzz\" for \"app\""},
      {"--host h zzzzzz dev", "unknown command \"zzzzzz\" for \"app\""},
  };
  for (const auto& c : cases) {
    Trace r = run(c.line);
    EXPECT_EQ(errorOf(r), c.error) << c.line;
    EXPECT_EQ(r.outcome.hint, "Run 'app --help' for usage.\n") << c.line;
    EXPECT_EQ(r.err, "") << c.line;
  }
}

// Help and version text goes to stdout with no error and without the pre-run hook. The bare root,
// the root with only flags, a group alone and a group followed by an unknown word all print help
// instead of failing. "dev get --help" succeeds although get's required id is missing.
TEST(ParserTest, HelpVersionAndGroups) {
  struct Case {
    std::string line;
    std::string out_starts;
  } cases[] = {
      {"", "A fake application\n\nUsage:\n  app [command]\n"},
      {"-o xml", "A fake application\n\nUsage:\n"},
      {"--help", "A fake application\n\nUsage:\n"},
      {"dev", "Device things\n\nUsage:\n  app dev [command]\n"},
      {"dev bogus", "Device things\n\nUsage:\n"},
      {"dev get -h", "Get one\n\nUsage:\n  app dev get <id> [flags]\n"},
      // --help comes before the argument check.
      {"dev get --help", "Get one\n\nUsage:\n"},
      {"help dev get", "Get one\n\nUsage:\n"},
      {"--version", "app version 1.2.3\n"},
      {"-v", "app version 1.2.3\n"},
  };
  for (const auto& c : cases) {
    Trace r = run(c.line);
    EXPECT_FALSE(r.outcome.error) << c.line << ": " << errorOf(r);
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << c.line << "\n" << r.out;
    EXPECT_EQ(r.err, "") << c.line;
    EXPECT_FALSE(r.seen.pre_run) << c.line;
  }
  // An unknown help topic is an error naming the topic and the root.
  EXPECT_EQ(errorOf(run("help nope")), "unknown help topic \"nope\" for \"app\"");
}

// Commands are listed sorted by name, the built-in completion and help included. Flags are sorted
// by long name, with their type word. A default is shown only for output, whose default "table" is
// non-empty. A leaf lists the root's persistent flags under "Global Flags".
TEST(ParserTest, HelpListsCommandsAlphabeticallyAndFlags) {
  Trace r = run("--help");
  EXPECT_EQ(r.out,
            "A fake application\n"
            "\n"
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  completion  Generate the autocompletion script for the specified shell\n"
            "  dev         Device things\n"
            "  help        Help about any command\n"
            "  ping        Ping\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for app\n"
            "      --host string     host to talk to\n"
            "      --insecure        skip checks\n"
            "  -o, --output string   output format (default \"table\")\n"
            "  -v, --version         version for app\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
  Trace get = run("dev get --help");
  EXPECT_THAT(get.out,
              ::testing::HasSubstr("Flags:\n"
                                   "  -a, --all                 everything\n"
                                   "  -n, --count int           how many\n"
                                   "  -h, --help                help for get\n"
                                   "  -i, --interval duration   poll interval (default 5s)\n"
                                   "      --names strings       names, comma-separated\n"
                                   "      --set stringArray     one field each\n"
                                   "\n"
                                   "Global Flags:\n"
                                   "      --host string     host to talk to\n"));
  // An alias is listed after the command's own name.
  EXPECT_THAT(run("dev ls --help").out, ::testing::HasSubstr("Aliases:\n  ls, list\n"));
}

// A run that calls SilenceErrors and then fails still returns its error, message intact, with the
// outcome marked silenced.
TEST(ParserTest, SilencedErrorsAreReported) {
  Seen seen;
  auto root = FakeTree(seen);
  auto quiet = std::make_unique<Command>("quiet");
  quiet->run = [](Command& c, const Args&, output::Streams&) -> Result<void> {
    c.SilenceErrors();
    return Fail("2 of 2 profiles failed");
  };
  root->AddCommand(std::move(quiet));
  output::CapturedStreams io;
  Outcome o = root->Execute({"quiet"}, io.Streams());
  ASSERT_TRUE(o.error);
  EXPECT_EQ(o.error->message(), "2 of 2 profiles failed");
  EXPECT_TRUE(o.silenced);
}

// A command may end with an exit status of its own choosing (as diff does: 1 for "differ", 2
// for trouble), for its usage errors too, while every other command keeps 1 for any failure.
TEST(ParserTest, ExitStatusOfAFailure) {
  // A tree runs one command line, so every case gets a fresh one.
  auto run_line = [](const std::string& line, bool hook_fails) {
    Seen seen;
    auto root = FakeTree(seen);
    // The hook is installed on the root as persistent, so it runs ahead of cmp as well as the fake
    // tree's own commands. hook_fails chooses whether it fails.
    root->persistent_pre_run = [hook_fails](Command&, const Args&,
                                            output::Streams&) -> Result<void> {
      if (hook_fails) return Fail("bad hook");
      return Ok();
    };
    // cmp sets exit_status_on_error to 2. Its run maps the argument to success, to a chosen status
    // 1 with a failure, to a chosen status followed by success, or to a plain failure.
    auto cmp = std::make_unique<Command>("cmp <what>");
    cmp->args = ExactArgs(1);
    cmp->exit_status_on_error = 2;
    // count is bound to no variable: it exists only so that its bad and missing values can be
    // tried.
    cmp->Flags().Int(nullptr, "count", 0, "how many");
    cmp->run = [](Command& self, const Args& args, output::Streams&) -> Result<void> {
      if (args[0] == "same") return Ok();
      if (args[0] == "differ") {
        self.ExitWith(1);
        return Fail("they differ");
      }
      // The status is chosen but the run then returns Ok, so the outcome carries no error and
      // status 0.
      if (args[0] == "chosen-but-fine") self.ExitWith(1);
      if (args[0] == "chosen-but-fine") return Ok();
      return Fail("host down");
    };
    root->AddCommand(std::move(cmp));
    output::CapturedStreams io;
    return root->Execute(Split(line, ' '), io.Streams());
  };

  struct Case {
    std::string line;
    bool hook_fails;
    int status;  // 0: no error
  } cases[] = {
      {"cmp same", false, 0},
      {"cmp differ", false, 1},
      {"cmp chosen-but-fine", false, 0},  // a chosen status applies to a failure only
      {"cmp broken", false, 2},
      {"cmp", false, 2},                 // argument count
      {"cmp a b", false, 2},             // argument count
      {"cmp same --bogus", false, 2},    // unknown flag
      {"cmp same --count x", false, 2},  // bad flag value
      {"cmp same --count", false, 2},    // missing flag value
      {"cmp same", true, 2},             // the pre-run hook's failure counts as the command's
      {"dev get", false, 1},             // another command's usage error
      {"dev get x --bogus", false, 1},
      {"ping", true, 1},
      {"nosuch", false, 1},  // unknown command
  };
  // An error is expected exactly when the status is non-zero, and the status must match as well.
  for (const auto& c : cases) {
    Outcome o = run_line(c.line, c.hook_fails);
    EXPECT_EQ(o.error.has_value(), c.status != 0) << c.line;
    EXPECT_EQ(o.exit_status, c.status) << c.line;
  }
}

// A failing persistent_pre_run becomes the outcome's error, and ping never records its path.
TEST(ParserTest, HookFailureStopsTheAction) {
  Seen seen;
  auto root = FakeTree(seen);
  root->persistent_pre_run = [](Command&, const Args&, output::Streams&) -> Result<void> {
    return Fail("bad hook");
  };
  output::CapturedStreams io;
  Outcome o = root->Execute({"ping"}, io.Streams());
  ASSERT_TRUE(o.error);
  EXPECT_EQ(o.error->message(), "bad hook");
  EXPECT_EQ(seen.path, "");
  // Built-in help is not stopped by the hook.
  EXPECT_FALSE(root->Execute({"help"}, io.Streams()).error);
}

// FindCommand only walks command names. It knows -o takes a value, so json is not read as a
// command. It hands back the flags and words left over, in order, and stray_word is the first
// plain word after the leaf, "id". It runs here after InitDefaultFlags, without Execute.
TEST(ParserTest, FindCommandLeavesFlagsAndArguments) {
  Seen seen;
  auto root = FakeTree(seen);
  root->InitDefaultFlags();
  FoundCommand f = FindCommand(*root, {"-o", "json", "dev", "--host=x", "get", "id", "--all"});
  EXPECT_EQ(f.cmd->CommandPath(), "app dev get");
  EXPECT_THAT(f.rest, ElementsAre("-o", "json", "--host=x", "id", "--all"));
  EXPECT_EQ(f.stray_word, "id");
}

}  // namespace
}  // namespace tarn::cli
