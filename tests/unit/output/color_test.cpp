/*
 * Checks when color output is turned on and what the color helpers return. DecideColor enables
 * color only on a terminal whose no_color value is unset or empty. A Colors built enabled wraps
 * text in an escape start sequence and a reset sequence, and one built disabled or by default
 * returns the text as given.
 */
#include "output/color.h"

#include <gtest/gtest.h>

namespace tarn::output {
namespace {

TEST(Color, OnlyOnATerminalWithoutNoColor) {
  struct Case {
    bool terminal;
    std::optional<std::string> no_color;
    bool enabled;
  } cases[] = {{true, std::nullopt, true},   {true, "", true},   {true, "1", false},
               {false, std::nullopt, false}, {false, "", false}, {true, "false", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecideColor(c.terminal, c.no_color), c.enabled)
        << c.terminal << " " << c.no_color.value_or("(unset)");
  }
}

TEST(Color, WrapsInStartAndResetSequencesOnlyWhenEnabled) {
  const Colors on(true);
  EXPECT_EQ(on.Green("ok"), "\x1b[32mok\x1b[0m");
  EXPECT_EQ(on.Red("error:"), "\x1b[31merror:\x1b[0m");
  EXPECT_EQ(on.Yellow("w"), "\x1b[33mw\x1b[0m");
  EXPECT_EQ(on.Grey("-"), "\x1b[90m-\x1b[0m");
  EXPECT_EQ(on.Bold("b"), "\x1b[1mb\x1b[0m");
  // Colors() is in the list so the default-constructed helper is held to the disabled behavior
  // too.
  for (const Colors& off : {Colors(false), Colors()}) {
    // Pointers to members let one loop run every color method against the same input.
    for (auto f : {&Colors::Green, &Colors::Red, &Colors::Yellow, &Colors::Grey, &Colors::Bold}) {
      EXPECT_EQ((off.*f)("plain"), "plain");
    }
  }
}

}  // namespace
}  // namespace tarn::output
