/*
 * Tests confirm, which writes a "[y/N]" prompt to the error stream and reads one line of input,
 * and commandPrompt, which builds the question naming the command and device and, for several
 * clients, the number of hosts and their profile names.
 */
#include "cmd/device/cmd/confirm.h"

#include <gtest/gtest.h>

namespace tarn::cmd::device {
namespace {

TEST(ConfirmTest, OnlyYesAgrees) {
  // Only the first line counts, trimmed of spaces, tabs and \r and read without regard to case;
  // only "y" or "yes" agrees, and input that ends before a newline counts as no.
  const std::pair<const char*, bool> cases[] = {
      {"y\n", true},          {"Y\n", true},       {"yes\n", true}, {"YES\n", true},
      {"  yes \t\r\n", true}, {"yEs\nno\n", true},  // only the first line is read
      {"\n", false},          {"n\n", false},      {"no\n", false}, {"yess\n", false},
      {"y es\n", false},      {"ok\n", false},     {"", false},  // end of input
      {"y", false},                                              // end of input before the newline
      {"\nyes\n", false},  // the empty first line is the answer
  };
  for (const auto& [input, want] : cases) {
    output::CapturedStreams io(input);
    EXPECT_EQ(confirm(io.Streams(), "Go?"), want) << '"' << input << '"';
    // The prompt always goes to the error stream, whatever the answer, and nothing is written to
    // the output stream.
    EXPECT_EQ(io.Err(), "Go? [y/N]: ");
    EXPECT_EQ(io.Out(), "");
  }
}

TEST(ConfirmTest, PromptNamesTheHosts) {
  std::vector<namedClient> one(1);
  one[0].Profile = "home";
  // With one client no host list is added.
  EXPECT_EQ(commandPrompt("power-off", "bay-3", one),
            "About to run \"power-off\" on device bay-3. Continue?");

  std::vector<namedClient> three(3);
  three[0].Profile = "home";
  three[1].Profile = "lab";
  three[2].Profile = "office";
  // Quotes in the command are escaped with a backslash, and the profile names follow in client
  // order, joined by ", ".
  EXPECT_EQ(commandPrompt("self \"test\"", "disk-sda", three),
            "About to run \"self \\\"test\\\"\" on device disk-sda on 3 hosts: home, lab, "
            "office. Continue?");
}

}  // namespace
}  // namespace tarn::cmd::device
