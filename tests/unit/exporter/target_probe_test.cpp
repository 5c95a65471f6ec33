#include "cmd/exporter/target_probe.h"

#include <gtest/gtest.h>

#include "cmd/exporter/routes.h"
#include "cmd/exporter/textfile.h"

namespace tarn::cmd::exporter {
namespace {

using std::chrono::milliseconds;

TEST(TargetProberTest, DeadlineFromTheScrapersTimeout) {
  cmdutil::Factory f;
  ExporterStats stats;
  TargetProber prober(f, {std::chrono::seconds(10), milliseconds(500), 4}, stats);
  struct Case {
    const char* header;  // null: absent
    milliseconds want;
  };
  const Case cases[] = {
      {nullptr, milliseconds(10000)},  // --timeout when the scraper gives none
      {"15", milliseconds(14500)},     // less --timeout-offset
      {"2.5", milliseconds(2000)},    {"0.4", milliseconds(100)},  // never below 100 ms
      {"abc", milliseconds(10000)},   {"", milliseconds(10000)},    {"-3", milliseconds(10000)},
      {"5s", milliseconds(10000)},    {"nan", milliseconds(10000)}, {"inf", milliseconds(10000)},
  };
  for (const auto& c : cases) {
    std::string header = c.header != nullptr ? c.header : "";
    EXPECT_EQ(prober.Deadline(c.header != nullptr ? &header : nullptr), c.want)
        << (c.header ? c.header : "(none)");
  }
}

TEST(ExporterPagesTest, EscapesAliasesInHTMLAndFileNames) {
  EXPECT_EQ(HTMLEscape("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(HTMLEscape("rack-1"), "rack-1");
  EXPECT_EQ(TextfileName("rack-1.lab_2"), "tarn_rack-1.lab_2.prom");
  EXPECT_EQ(TextfileName("../etc/x y"), "tarn_.._etc_x_y.prom");
}

}  // namespace
}  // namespace tarn::cmd::exporter
