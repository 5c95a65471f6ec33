/*
 * Tests settings writes. MergePatch applies a JSON merge patch in place. PatchSettings takes a
 * document with resource_version, values and an optional schema, checks it against the device's
 * settings schema, merges the values and gives the device a new resource_version. A bad document
 * gets 400 and a stale version gets 409, and neither writes anything.
 */
#include "sim/settings.h"

#include <gtest/gtest.h>

namespace tarn::sim {
namespace {

using nlohmann::json;

// Null deletes a key, a non-object patch replaces the whole target, and objects merge recursively.
TEST(MergePatchTest, FollowsRfc7386) {
  // The examples of RFC 7386, appendix A.
  struct Case {
    const char* target;
    const char* patch;
    const char* result;
  } cases[] = {
      {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
      {R"({"a":"b"})", R"({"a":null})", R"({})"},
      {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
      {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
      {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
      {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
      {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
      {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
      {R"({"a":"foo"})", "null", "null"},
      {R"({"a":"foo"})", R"("bar")", R"("bar")"},
      {R"({"e":null})", R"({"a":1})", R"({"a":1,"e":null})"},
      {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
      {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
  };
  for (const auto& c : cases) {
    json target = json::parse(c.target);
    MergePatch(target, json::parse(c.patch));
    EXPECT_EQ(target, json::parse(c.result)) << c.target << " + " << c.patch;
  }
}

class PatchSettingsTest : public ::testing::Test {
 protected:
  // The ASSERT stops the test early if the fan is missing.
  void SetUp() override {
    machine_ = DefaultMachine(1);
    fan_ = machine_.Find("fan-8086:1001-i2c0-69");
    ASSERT_NE(fan_, nullptr);
  }
  // Wraps the values with the given version into a patch document.
  Reply patch(const json& values, const std::string& version) {
    return PatchSettings(*fan_, machine_,
                         json{{"resource_version", version}, {"values", values}}.dump());
  }
  Machine machine_;
  Device* fan_ = nullptr;
};

TEST_F(PatchSettingsTest, EveryWriteChangesTheVersionAndStaleVersionsConflict) {
  std::string v1 = fan_->resource_version;
  Reply first = patch({{"mode", "manual"}, {"percent", 70}}, v1);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string v2 = fan_->resource_version;
  EXPECT_NE(v2, v1);
  EXPECT_EQ(fan_->settings_values["percent"], 70);
  // Fields the patch leaves out keep their values.
  EXPECT_EQ(fan_->settings_values["min_percent"], 20);  // untouched by the merge
  auto doc = json::parse(first.body)["data"];
  EXPECT_EQ(doc["resource_version"], v2);
  EXPECT_EQ(doc["values"]["mode"], "manual");

  // A write that changes nothing is still a write.
  ASSERT_EQ(patch({{"percent", 70}}, v2).status, 200);
  EXPECT_NE(fan_->resource_version, v2);

  // v1 is stale by now, so the reply carries the current version and percent stays 70.
  Reply stale = patch({{"percent", 10}}, v1);
  EXPECT_EQ(stale.status, 409);
  auto error = json::parse(stale.body);
  EXPECT_EQ(error["code"], "SETTINGS_VERSION_CONFLICT");
  EXPECT_EQ(error["details"]["current_resource_version"], fan_->resource_version);
  EXPECT_EQ(fan_->settings_values["percent"], 70);
}

TEST_F(PatchSettingsTest, RejectsInvalidPatchesWithoutWriting) {
  std::string version = fan_->resource_version;
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"[1]", "patch document must be a JSON object"},
      {R"({"values":{"percent":1}})", "resource_version is required"},
      {json{{"resource_version", version}, {"values", nullptr}}.dump(),
       "values must be a JSON object"},
      {json{{"resource_version", version},
            {"schema", "zone.settings.v1"},
            {"values", json::object()}}
           .dump(),
       "schema zone.settings.v1 does not match the device's settings schema fan.settings.v1"},
      {json{{"resource_version", version}, {"values", {{"mode", "turbo"}}}}.dump(),
       "values.mode must be one of auto, manual, policy"},
      {json{{"resource_version", version}, {"values", {{"percent", 101}}}}.dump(),
       "values.percent must be at most 100"},
      {json{{"resource_version", version}, {"values", {{"percent", 40.5}}}}.dump(),
       "values.percent must be of type integer"},
      {json{{"resource_version", version}, {"values", {{"percent", nullptr}}}}.dump(),
       "values.percent is required"},
      {json{{"resource_version", version}, {"values", {{"colour", "red"}}}}.dump(),
       "values.colour is not a known field"},
      {json{{"resource_version", version},
            {"values", {{"curves", {{"hdd", {{{"temperature_c", 30}}}}}}}}}
           .dump(),
       "values.curves.hdd[0].percent is required"},
  };
  // Every case is refused with 400 and a message that names the offending path.
  for (const auto& c : cases) {
    Reply r = PatchSettings(*fan_, machine_, c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(json::parse(r.body)["message"], c.message) << c.body;
  }
  // No refused patch moved the version.
  EXPECT_EQ(fan_->resource_version, version);
}

TEST_F(PatchSettingsTest, WholeNumbersInIntegerFieldsAreStoredAsIntegers) {
  // 40.0 is a whole number in an integer field, so it is stored and dumped as 40.
  ASSERT_EQ(patch({{"percent", 40.0}}, fan_->resource_version).status, 200);
  EXPECT_TRUE(fan_->settings_values["percent"].is_number_integer());
  EXPECT_EQ(Dump(fan_->settings_values["percent"]), "40");
}

}  // namespace
}  // namespace tarn::sim
