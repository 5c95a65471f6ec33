// Flags whose value may be left out (--debug for 1, --debug=2).
#include <gtest/gtest.h>

#include "cli/parser.h"
#include "tests/unit/cli/fake_tree.h"

namespace tarn::cli {
namespace {

// Each case builds a fresh tree. --level, with short form -l, takes "1" as its value when given
// bare, so only an attached "=" can set another value. With no flag, level keeps its 0. A bare
// flag followed by "2" sets 1 and leaves "2" as get's argument.
TEST(OptionalValueTest, BareFlagTakesItsDefaultAndNeverTheNextWord) {
  struct Case {
    Args line;
    int level;
    Args positional;
  } cases[] = {
      {{"dev", "get", "x"}, 0, {"x"}},
      {{"--level", "dev", "get", "x"}, 1, {"x"}},
      {{"dev", "get", "--level=2", "x"}, 2, {"x"}},
      {{"dev", "get", "-l", "x"}, 1, {"x"}},
      {{"dev", "get", "-l=2", "x"}, 2, {"x"}},
      // The word after a bare --level stays an argument, even when it reads as a number.
      {{"dev", "get", "--level", "2"}, 1, {"2"}},
  };
  for (const auto& c : cases) {
    testsupport::Seen seen;
    auto root = testsupport::FakeTree(seen);
    int level = 0;
    root->PersistentFlags().Int(&level, "level", 0, "detail").Short('l').OptionalValue("1");
    output::CapturedStreams io;
    Outcome outcome = root->Execute(c.line, io.Streams());
    ASSERT_FALSE(outcome.error) << Join(c.line, " ") << ": " << outcome.error->message();
    EXPECT_EQ(level, c.level) << Join(c.line, " ");
    EXPECT_EQ(seen.args, c.positional) << Join(c.line, " ");
  }
}

// A bad attached value fails like any int flag, with the parse text quoted in full.
TEST(OptionalValueTest, BadValueIsTheFlagsErrorAndHelpShowsTheDefault) {
  testsupport::Seen seen;
  auto root = testsupport::FakeTree(seen);
  int level = 0;
  root->PersistentFlags().Int(&level, "level", 0, "detail").OptionalValue("1");
  output::CapturedStreams io;
  Outcome outcome = root->Execute({"dev", "get", "x", "--level=lots"}, io.Streams());
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->message(),
            "invalid argument \"lots\" for \"--level\" flag: strconv.ParseInt: parsing \"lots\": "
            "invalid syntax");

  // The usage is read after InitDefaultFlags, and the match needs the exact padding: "[=1]"
  // follows the type word, and the description starts after the padded flag column.
  root->InitDefaultFlags();
  EXPECT_NE(root->UsageString().find("      --level int[=1]   detail\n"), std::string::npos)
      << root->UsageString();
}

}  // namespace
}  // namespace tarn::cli
