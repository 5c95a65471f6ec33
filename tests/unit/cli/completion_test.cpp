/*
 * Runs Complete over the fake command tree with the default commands added, checking which words
 * are offered and whether file completion is turned off. Protocol renders each candidate as a word
 * and description separated by a tab, followed by a colon directive line. Each shell script
 * generator must name the program, call back __complete, and leave no PROGRAM or IDENT text in its
 * output.
 */
#include "cli/completion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/builtin.h"
#include "tests/unit/cli/fake_tree.h"

namespace tarn::cli {
namespace {

std::vector<std::string> wordsOf(const Completions& c) {
  std::vector<std::string> out;
  for (const auto& item : c.items) out.push_back(item.word);
  return out;
}

TEST(CompletionTest, CompletesCommandsFlagsAndValues) {
  struct Case {
    Args words;
    std::vector<std::string> want;
    bool no_files;
  } cases[] = {
      {{""}, {"completion", "dev", "help", "ping"}, true},
      {{"d"}, {"dev"}, true},
      {{"dev", ""}, {"get", "last", "ls"}, true},
      {{"--host", "h", "dev", "l"}, {"last", "ls"}, true},
      {{"dev", "get", "--na"}, {"--names"}, true},
      {{"dev", "get", "--ho"}, {"--host"}, true},
      {{"--o"}, {"--output"}, true},
      {{"-o", ""}, {"json", "table", "yaml"}, true},
      {{"--output", "j"}, {"json"}, true},
      {{"--output=t"}, {"--output=table"}, true},
      // A value without fixed candidates falls back to file names.
      {{"--host", ""}, {}, false},
      {{"dev", "get", "x", ""}, {}, false},
      {{"help", "d"}, {"dev"}, true},
      {{"completion", ""}, {"bash", "fish", "powershell", "zsh"}, true},
  };
  for (const auto& c : cases) {
    testsupport::Seen seen;
    auto root = testsupport::FakeTree(seen);
    // The --output candidates are set after the tree is built, so the -o, --output and --output=
    // cases offer json, table and yaml, while --host has none and falls back to files.
    root->PersistentFlags().Lookup("output")->CompleteWith({"table", "json", "yaml"});
    AddDefaultCommands(*root);
    Completions got = Complete(*root, c.words);
    std::vector<std::string> words = wordsOf(got);
    // The words are sorted because their order is not under test, and each want list is written in
    // alphabetical order.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, c.want) << Join(c.words, " ");
    EXPECT_EQ(got.no_file_completion, c.no_files) << Join(c.words, " ");
  }
}

TEST(CompletionTest, ProtocolCarriesDescriptionsAndDirective) {
  testsupport::Seen seen;
  auto root = testsupport::FakeTree(seen);
  AddDefaultCommands(*root);
  // Directive 4 goes with the case that found candidates and 0 with the file fallback, matching
  // no_file_completion for the same words in the test above.
  EXPECT_EQ(Complete(*root, {"dev", "g"}).Protocol(), "get\tGet one\n:4\n");
  EXPECT_EQ(Complete(*root, {"--host", ""}).Protocol(), ":0\n");
}

TEST(CompletionTest, ScriptsCallBackTheProgram) {
  for (const std::string& script :
       {BashCompletionScript("my-app"), ZshCompletionScript("my-app"),
        FishCompletionScript("my-app"), PowerShellCompletionScript("my-app")}) {
    EXPECT_THAT(script, ::testing::HasSubstr("__complete"));
    EXPECT_THAT(script, ::testing::HasSubstr("my-app"));
    EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("PROGRAM")));
    EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("IDENT")));
  }
  // The shell function name is built from the program name, with the dash turned into an
  // underscore.
  EXPECT_THAT(BashCompletionScript("my-app"),
              ::testing::HasSubstr("complete -F __my_app_complete my-app"));
}

}  // namespace
}  // namespace tarn::cli
