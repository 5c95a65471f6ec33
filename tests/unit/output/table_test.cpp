/*
 * Checks AlignColumns and the Table and KV layouts. AlignColumns takes tab-separated lines and
 * pads each tab-ended cell to the widest cell of its column, over the run of consecutive lines
 * that have that column, with two blanks between columns. Width counts code points, escape bytes
 * included. Table and KV lay out text with their own code, so the tests compare their output with
 * what AlignColumns makes of the equivalent tab-separated text.
 */
#include "output/table.h"

#include <gtest/gtest.h>

#include "core/strings.h"
#include "output/aligner.h"

namespace tarn::output {
namespace {

// Only a cell ended by a tab is padded, and the text after a line's last tab is written as is. In
// the nested case the second line has no tab after e, so it breaks the second column's run, and b
// and gggg are padded apart.
TEST(Aligner, PadsEachColumnOverItsRunOfLines) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"basic", "ID\tKIND\tNAME\nfan-1\tfan\tSystem fan\nbay-2\tbay\tBay 2\n",
       "ID     KIND  NAME\nfan-1  fan   System fan\nbay-2  bay   Bay 2\n"},
      {"empty last cell keeps padding", "a\t\nlonger\tx\n", "a       \nlonger  x\n"},
      {"line without tab ends the run", "a:\t1\nheading\nlong key:\t2\n",
       "a:  1\nheading\nlong key:  2\n"},
      {"deeper column runs nest inside shallower ones", "a\tb\tc\nd\te\nf\tgggg\th\n",
       "a  b  c\nd  e\nf  gggg  h\n"},
      {"widths in code points", "ü\tx\nab\ty\n", "ü   x\nab  y\n"},
      {"escape sequences count as width", "\x1b[1mA\x1b[0m\tx\nB\ty\n",
       "\x1b[1mA\x1b[0m  x\nB          y\n"},
      {"rows of different lengths", "a\tb\nc\nd\te\tf\n", "a  b\nc\nd  e  f\n"},
      {"empty cells", "\t\tz\nx\t\t\n", "     z\nx    \n"},
      {"no trailing newline", "a\tb", "a  b"},
      {"empty text", "", ""},
  };
  // Worked example: the bold A is nine code points (ESC [ 1 m A ESC [ 0 m), so with the two-blank
  // gap its column is eleven wide and B gets ten blanks.
  for (const auto& c : cases) EXPECT_EQ(AlignColumns(c.in), c.out) << c.name;
}

TEST(Table, WritesHeaderAndRows) {
  CapturedStreams io;
  Table(io.Streams(), {"ID", "KIND", "NAME"},
        {{"fan-1", "fan", "System fan"}, {"bay-2", "bay", "Bay 2"}});
  // ID and fan-1 set the first column to 5+2: the header ID takes five blanks and each
  // five-character ID takes two.
  EXPECT_EQ(io.Out(), "ID     KIND  NAME\nfan-1  fan   System fan\nbay-2  bay   Bay 2\n");

  CapturedStreams header_only;
  // A header alone is still aligned, giving one blank-padded line.
  Table(header_only.Streams(), {"ID", "KIND"}, Rows{});
  EXPECT_EQ(header_only.Out(), "ID  KIND\n");

  CapturedStreams empty_last;
  Table(empty_last.Streams(), {"A", "B"}, {{"x", ""}});
  // An empty last cell still leaves the padding after the first column.
  EXPECT_EQ(empty_last.Out(), "A  B\nx  \n");
}

// Table lays out most tables without going through the tab-separated text; the result must be
// what the aligner makes of that text.
TEST(Table, IsTheAlignedTabSeparatedText) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::vector<std::string> header;
    Rows rows;
  } cases[] = {
      {"uniform", {"ID", "KIND", "NAME"}, {{"fan-1", "fan", "System fan"}, {"b", "", "B"}}},
      {"one column", {"ID"}, {{"a"}, {"longer"}}},
      {"code points and escapes", {"N", "V"}, {{"ü", "x"}, {"\x1b[1mA\x1b[0m", "y"}, {"", ""}}},
      {"ragged rows", {"A", "B", "C"}, {{"x"}, {"x", "y", "z", "w"}, {}}},
      {"tab inside a cell", {"A", "B"}, {{"x\ty", "z"}, {"long cell", "w"}}},
      {"line break inside a cell", {"A", "B"}, {{"x\ny", "z"}, {"q", "w\nv"}}},
      {"no header cells", {}, {{"a", "b"}}},
      // Cells are looked at eight bytes at a time, then byte by byte: an odd byte in each part,
      // each table with only the one odd cell.
      {"tab in a long cell's first eight",
       {"A", "B"},
       {{"abc\tdefghij", "z"}, {"abcdefghijkl", "w"}}},
      {"line break in a long cell's first eight", {"A", "B"}, {{"ab\ncdefghij", "q"}}},
      {"tab past a long cell's first eight", {"A", "B"}, {{"abcdefghijk\tmnopqrs", "z"}}},
      {"line break past a long cell's first eight", {"A", "B"}, {{"abcdefghijklmnop\n", "w"}}},
      {"tab in a long cell's last few", {"A", "B"}, {{"abcdefghij\t", "z"}, {"x", "y"}}},
      {"line break in a long cell's last few", {"A", "B"}, {{"abcdefgh", "abcdefghi\n"}}},
      {"long cell outside ASCII at its end", {"A", "B"}, {{"abcdefgh\xc3\xbc", "z"}, {"a", "b"}}},
      {"long cell outside ASCII at its start",
       {"A", "B"},
       {{"\xc3\xbc"
         "abcdefghij",
         "w"}}},
      {"long cell outside ASCII past eight",
       {"A", "B"},
       {{"abcdefghij\xe2\x82\xac"
         "klmnop",
         "w"}}},
  };
  // Every row, the header included, is joined with tabs and ended with a newline, so ragged rows,
  // empty rows and tabs or line breaks inside cells reach the aligner as given.
  for (const auto& c : cases) {
    std::string text;
    text += Join(c.header, "\t") + "\n";
    for (const auto& row : c.rows) text += Join(row, "\t") + "\n";
    CapturedStreams io;
    Table(io.Streams(), c.header, c.rows);
    EXPECT_EQ(io.Out(), AlignColumns(text)) << c.name;
  }
}

// Keys get a colon, and values start two blanks after the longest key in the run: "Capabilities:"
// is 13 wide, so values start at column 15. An empty key continues under the previous value, and a
// kLoneLine key writes its value alone and starts a new run, so "ID:" is padded only to its own
// width there.
TEST(KV, AlignsKeysContinuationsAndLoneLines) {
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
    std::string out;
  } cases[] = {
      {"keys and a continuation",
       {{"ID", "fan-1"}, {"Kind", "fan"}, {"Capabilities", "telemetry"}, {"", "settings"}},
       "ID:            fan-1\n"
       "Kind:          fan\n"
       "Capabilities:  telemetry\n"
       "               settings\n"},
      {"ID is padded with 12 blanks",
       {{"ID", "x"}, {"Capabilities", "y"}},
       "ID:" + std::string(12, ' ') + "x\nCapabilities:  y\n"},
      {"lone line ends the aligned run",
       {{"ID", "fan-1"}, {kLoneLine, "Telemetry:"}, {"temp", "41"}},
       "ID:  fan-1\nTelemetry:\ntemp:  41\n"},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) {
    CapturedStreams io;
    KV(io.Streams(), c.pairs);
    EXPECT_EQ(io.Out(), c.out) << c.name;
  }
}

// KV lays out most blocks without going through the tab-separated text; the result must be
// what the aligner makes of that text.
TEST(KV, IsTheAlignedTabSeparatedText) {
  const std::vector<std::vector<Pair>> blocks = {
      {{"ID", "fan-1"}, {"Capabilities", "telemetry"}, {"", "settings"}, {"Empty", ""}},
      {{kLoneLine, "Heading"}, {"a", "1"}, {kLoneLine, "Telemetry:"}, {"ü", "x"}, {"", "y"}},
      {{"", "continuation first"}, {"key", "\x1b[1mbold\x1b[0m"}, {kLoneLine, ""}},
      {{"tab", "a\tb"}, {"long key", "c"}},
      {{"break", "a\nb"}, {"k", "v"}},
      {{kLoneLine, "lone\twith tab"}, {"k", "v"}},
      {},
  };
  for (const auto& pairs : blocks) {
    std::string text;
    // Each pair is translated as KV reads it: an empty key becomes an empty first cell, kLoneLine
    // becomes a line with no tab, and any other key becomes a tab-ended "key:" cell.
    for (const auto& [key, value] : pairs) {
      if (key.empty()) {
        text += "\t" + value + "\n";
      } else if (key == kLoneLine) {
        text += value + "\n";
      } else {
        text += key + ":\t" + value + "\n";
      }
    }
    CapturedStreams io;
    KV(io.Streams(), pairs);
    EXPECT_EQ(io.Out(), AlignColumns(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tarn::output
