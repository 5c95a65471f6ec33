/*
 * Tests CommandPayload, which turns a command name, its --set key=value items and the dry-run flag
 * into an optional JSON payload. power-on ignores all items, power-off always sends confirm:true,
 * and other commands parse their items into typed values and fail on malformed ones. Dry run adds
 * dry_run:true, and no fields at all means no payload.
 */
#include "cmd/device/cmd/payload.h"

#include <gtest/gtest.h>

namespace tarn::cmd::device {
namespace {

TEST(CommandPayloadTest, FieldsByCommand) {
  struct Case {
    const char* command;
    std::vector<std::string> set;
    bool dry_run;
    const char* want;  // the payload as JSON, "" for none
  };
  const Case cases[] = {
      {"power-on", {}, false, ""},
      {"power-on", {"force=true", "bad"}, false, ""},  // ignored, malformed ones included
      {"power-on", {"x"}, true, R"({"dry_run":true})"},
      {"power-off", {}, false, R"({"confirm":true})"},
      {"power-off", {"force=true", "=x", "confirm=false"}, false, R"({"confirm":true})"},
      {"power-off", {}, true, R"({"confirm":true,"dry_run":true})"},
      {"self-test", {}, false, ""},
      {"self-test", {}, true, R"({"dry_run":true})"},
      {"self-test", {"test=long"}, false, R"({"test":"long"})"},
      // Cut at the first "="; literals typed (booleans first, so 1 is true); a later key wins.
      {"calibrate",
       {"a=b=c", "n=500", "f=0.5", "on=true", "one=1", "empty=", "n=7"},
       false,
       R"({"a":"b=c","empty":"","f":0.5,"n":7,"on":true,"one":true})"},
      // --dry-run wins over a dry_run item.
      {"clean", {"dry_run=false"}, true, R"({"dry_run":true})"},
      // Names are not command-specific beyond the two power commands.
      {"Power-Off", {"confirm=1"}, false, R"({"confirm":true})"},
  };
  for (const auto& c : cases) {
    auto payload = CommandPayload(c.command, c.set, c.dry_run);
    ASSERT_TRUE(payload) << c.command << ": " << payload.error().message();
    // An empty want means success with no payload at all, which is distinct from an empty JSON
    // object.
    if (std::string(c.want).empty()) {
      EXPECT_FALSE(payload->has_value()) << c.command << " " << nlohmann::json(**payload).dump();
      continue;
    }
    ASSERT_TRUE(payload->has_value()) << c.command;
    nlohmann::json got(**payload);
    EXPECT_EQ(got, nlohmann::json::parse(c.want)) << c.command << ": " << got.dump();
    // Only the calibrate case has n. The later n=7 must replace 500 and stay an integer rather
    // than a double.
    if (got.contains("n")) {
      EXPECT_TRUE(got["n"].is_number_integer());  // 7, not 7.0
    }
  }
}

TEST(CommandPayloadTest, MalformedItemsFailOtherCommands) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"x"}, R"(invalid --set "x" (expected key=value))"},
      {{"=x"}, R"(invalid --set "=x" (expected key=value))"},
      {{"ok=1", "no equals"}, R"(invalid --set "no equals" (expected key=value))"},
  };
  for (const auto& [items, want] : cases) {
    // Malformed items fail whether or not dry run is set.
    for (bool dry_run : {false, true}) {
      auto payload = CommandPayload("self-test", items, dry_run);
      ASSERT_FALSE(payload) << want;
      EXPECT_EQ(payload.error().message(), want);
    }
  }
}

}  // namespace
}  // namespace tarn::cmd::device
