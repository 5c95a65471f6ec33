/*
 * Tests SettingsDifferences, which lines up several settings documents and reports each key whose
 * values are not all equal, with one value per document. render prints each value through
 * SettingsCell, where "-" marks a document that lacks the key. The schema comes first as
 * "(schema)" and resource versions are ignored. Numbers compare by value, so 40 equals 40.0.
 * Objects are flattened into dotted keys, while arrays compare whole.
 */
#include "cmd/device/settings/compare.h"

#include <gtest/gtest.h>

namespace tarn::cmd::device {
namespace {

dm::SettingsDocument doc(std::string schema, std::string values_json, std::string version = "1") {
  dm::SettingsDocument d;
  d.Schema = std::move(schema);
  d.ResourceVersion = std::move(version);
  d.Values = nlohmann::json::parse(values_json).get<dm::Object>();
  return d;
}

std::string render(const std::vector<SettingsDifference>& diffs) {
  std::string out;
  for (const auto& d : diffs) {
    out += d.Key + ":";
    // The values follow the order of the input documents.
    for (const auto& v : d.Values) out += " " + SettingsCell(v);
    out += "\n";
  }
  return out;
}

TEST(SettingsCompareTest, OnlyTheKeysThatDiffer) {
  struct Case {
    const char* name;
    std::vector<dm::SettingsDocument> docs;
    std::string diffs;
  } cases[] = {
      {"same values, other resource versions",
       {doc("fan.settings.v1", R"({"mode":"policy","percent":40})", "7"),
        doc("fan.settings.v1", R"({"percent":40.0,"mode":"policy"})", "9")},
       ""},
      {"a scalar, a nested member and a missing key",
       {doc("fan.settings.v1", R"({"mode":"policy","percent":40,"curves":{"hdd":[1,2]}})"),
        doc("fan.settings.v1", R"({"mode":"manual","percent":40,"curves":{"hdd":[1,3]}})"),
        doc("fan.settings.v1", R"({"mode":"policy","curves":{"hdd":[1,2]}})")},
       "curves.hdd: [1,2] [1,3] [1,2]\n"
       "mode: policy manual policy\n"
       "percent: 40 40 -\n"},
      {"schemas first; empty object and null are values",
       {doc("fan.settings.v1", R"({"extra":{},"n":null,"b":true})"),
        doc("zone.settings.v1", R"({"extra":{"x":1},"n":null,"b":false})")},
       "(schema): fan.settings.v1 zone.settings.v1\n"
       "b: true false\n"
       "extra: {} -\n"
       "extra.x: - 1\n"},
      {"one document", {doc("fan.settings.v1", R"({"a":1})")}, ""},
  };
  // A single document has nothing to differ from, so its list is empty.
  for (const auto& c : cases) {
    EXPECT_EQ(render(SettingsDifferences(c.docs)), c.diffs) << c.name;
  }
}

}  // namespace
}  // namespace tarn::cmd::device
