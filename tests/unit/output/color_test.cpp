#include "output/color.h"

#include <gtest/gtest.h>

namespace tarn::output {
namespace {

TEST(Color, OnlyOnATerminalWithoutNoColor) {
  struct Case {
    bool terminal;
    const char* no_color;
    bool enabled;
  } cases[] = {{true, nullptr, true},   {true, "", true},   {true, "1", false},
               {false, nullptr, false}, {false, "", false}, {true, "false", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecideColor(c.terminal, c.no_color), c.enabled)
        << c.terminal << " " << (c.no_color ? c.no_color : "(unset)");
  }
}

TEST(Color, WrapsInStartAndResetSequencesOnlyWhenEnabled) {
  bool saved = ColorEnabled();
  SetColorEnabled(true);
  EXPECT_EQ(Green("ok"), "\x1b[32mok\x1b[0m");
  EXPECT_EQ(Red("error:"), "\x1b[31merror:\x1b[0m");
  EXPECT_EQ(Yellow("w"), "\x1b[33mw\x1b[0m");
  EXPECT_EQ(Grey("-"), "\x1b[90m-\x1b[0m");
  EXPECT_EQ(Bold("b"), "\x1b[1mb\x1b[0m");
  SetColorEnabled(false);
  for (auto f : {Green, Red, Yellow, Grey, Bold}) EXPECT_EQ(f("plain"), "plain");
  SetColorEnabled(saved);
}

}  // namespace
}  // namespace tarn::output
