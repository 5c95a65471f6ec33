// The settings edit file: how it is written, read back and compared with its baseline.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "cmd/device/settings/edit_file.h"
#include "cmd/device/settings/edit_patch.h"
#include "cmd/device/settings/edit_yaml.h"
#include "tests/support/scratch_dir.h"

namespace tarn::cmd::device {
namespace {

// Baseline as the host returns it. Keys are unsorted, and "big" is 1000000 to show how a large
// number is written back.
constexpr std::string_view kBaseline =
    R"({"resource_version":"42","schema":"fan.settings.v1","values":{"curves":{"hdd":[{"percent":25,"temperature_c":35}]},"mode":"policy","note":"on","percent":40,"ratio":0.5,"big":1000000}})";

// Exact text expected for kBaseline: two header comments, then keys sorted at both levels with
// four-space indents. 1000000 is spelled 1e+06, and resource_version is quoted so it reads back as
// a string.
constexpr const char* kEditFile =
    "# Edit values below. Lines beginning with '#' are ignored.\n"
    "# schema and resource_version identify the edit baseline and must not be changed.\n"
    "resource_version: \"42\"\n"
    "schema: fan.settings.v1\n"
    "values:\n"
    "    big: 1e+06\n"
    "    curves:\n"
    "        hdd:\n"
    "            - percent: 25\n"
    "              temperature_c: 35\n"
    "    mode: policy\n"
    "    note: \"on\"\n"
    "    percent: 40\n"
    "    ratio: 0.5\n";

TEST(SettingsEditFileTest, OwnerOnlyFileWithHeaderAndFourSpaceYAML) {
  testsupport::ScratchDir dir;
  // The edit file is named tarn-settings- followed by digits and .yaml, directly in the given
  // directory, and must be readable and writable by its owner only.
  auto path = createSettingsEditFile(kBaseline, dir.Path());
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_TRUE(std::regex_match(*path, std::regex(dir.Path() + "/tarn-settings-[0-9]+\\.yaml")))
      << *path;
  struct stat st {};
  ASSERT_EQ(stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Strips the directory and its slash to get the name ScratchDir reads by.
  std::string name = path->substr(dir.Path().size() + 1);
  EXPECT_EQ(dir.ReadFile(name), kEditFile);

  // A second file never reuses the first one's name.
  auto other = createSettingsEditFile(kBaseline, dir.Path() + "/");
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_NE(*other, *path);
}

TEST(SettingsEditFileTest, Failures) {
  testsupport::ScratchDir dir;
  auto bad_json = createSettingsEditFile("{", dir.Path());
  ASSERT_FALSE(bad_json);
  // Baseline decode errors are prefixed "decode current settings: json: ".
  EXPECT_TRUE(bad_json.error().message().starts_with("decode current settings: json: "))
      << bad_json.error().message();

  auto no_dir = createSettingsEditFile(kBaseline, dir.Join("missing"));
  ASSERT_FALSE(no_dir);
  const std::string& message = no_dir.error().message();
  EXPECT_TRUE(message.starts_with("create settings edit file: open " + dir.Join("missing") +
                                  "/tarn-settings-"))
      << message;
  EXPECT_TRUE(message.ends_with(".yaml: No such file or directory")) << message;
  // The error keeps its not-found kind, so callers can test IsNotFound instead of matching text.
  EXPECT_TRUE(no_dir.error().IsNotFound());

  // An empty directory falls back to /tmp; anything else is used as given.
  EXPECT_EQ(SettingsEditDir(""), "/tmp");
  EXPECT_EQ(SettingsEditDir("/var/tmp"), "/var/tmp");
}

TEST(YAMLDocumentToJSONTest, ScalarsResolveAsYAML12) {
  const std::pair<const char*, const char*> cases[] = {
      {"~", "null"},
      {"null", "null"},
      {"", "null"},
      {"\"null\"", "\"null\""},
      {"true", "true"},
      {"False", "false"},
      {"yes", "\"yes\""},
      {"off", "\"off\""},
      {"'true'", "\"true\""},
      {"40", "40"},
      {"+12", "12"},
      {"-3", "-3"},
      {"017", "17"},
      {"0o17", "15"},
      {"0x1F", "31"},
      {"\"40\"", "\"40\""},
      {"!!str 40", "\"40\""},
      {"40.0", "40"},
      {"1e+06", "1000000"},
      {".5", "0.5"},
      {"-1.5e-3", "-0.0015"},
      {"18446744073709551616", "18446744073709551616"},
      {"2026-01-01", "\"2026-01-01\""},
      {"|\n  two\n  lines", "\"two\\nlines\\n\""},
      {"[1, a, {b: c}]", "[1,\"a\",{\"b\":\"c\"}]"},
      {"<b>", "\"\\u003cb\\u003e\""},
  };
  for (const auto& [scalar, want] : cases) {
    auto json = yamlDocumentToJSON(std::string("v: ") + scalar + "\n");
    ASSERT_TRUE(json) << scalar << ": " << json.error().message();
    EXPECT_EQ(*json, std::string("{\"v\":") + want + "}") << scalar;
  }
  // An alias expands to a full copy of the anchored mapping.
  auto anchors = yamlDocumentToJSON("a: &x {k: [1]}\nb: *x\n");
  ASSERT_TRUE(anchors) << anchors.error().message();
  EXPECT_EQ(*anchors, R"({"a":{"k":[1]},"b":{"k":[1]}})");
}

TEST(YAMLDocumentToJSONTest, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"# only a comment\n", "decode edited YAML: EOF"},
      {"", "decode edited YAML: EOF"},
      {"a: 1\n---\nb: 2\n", "edited settings must contain exactly one YAML document"},
      {"a: 1\na: 2\n", "decode edited YAML: line 2: mapping key \"a\" already defined at line 1"},
      {"a: [1\n", "decode edited YAML: yaml: line 2: "},
      {"a: 1\n---\nb: [\n", "decode edited YAML: yaml: line 4: "},
      {"values:\n    1: one\n",
       "convert edited YAML to JSON: line 2: mapping key 1 is not a string"},
      {"? [a]\n: b\n", "convert edited YAML to JSON: line 1: mapping key [\"a\"] is not a string"},
      {"v: .inf\n", "convert edited YAML to JSON: json: unsupported value: inf"},
  };
  for (const auto& [yaml, want] : cases) {
    auto json = yamlDocumentToJSON(yaml);
    ASSERT_FALSE(json) << yaml << " gave " << *json;
    EXPECT_TRUE(json.error().message().starts_with(want)) << yaml << ": " << json.error().message();
  }
  // yaml-cpp's nesting limit keeps its recursive parser off the end of the stack.
  auto deep = yamlDocumentToJSON("v: " + std::string(100000, '[') + "\n");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "decode edited YAML: yaml: line 2: nested too deeply");
}

// The edit file with one line replaced (or removed, when `with` is empty).
std::string editFileWith(std::string_view line, std::string_view with) {
  // Only the first occurrence is replaced, and a missing line fails the test. "percent: 40" keeps
  // its indent because only the matched text is swapped.
  std::string text = kEditFile;
  size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  text.replace(at, line.size(), with);
  return text;
}

TEST(SettingsEditPatchTest, NoChange) {
  const std::string cases[] = {
      kEditFile,
      // Comments, layout, flow style, key order and number spelling are no change.
      "# my comment\n"
      "schema: fan.settings.v1   # still\n"
      "resource_version: '42'\n"
      "values: {percent: 40.0, ratio: 5e-1, mode: policy, note: \"on\", big: 1000000,\n"
      "  curves: {hdd: [{temperature_c: 35, percent: 25}]}}\n",
  };
  for (const std::string& edited : cases) {
    // Both texts decode to the same values, so no patch is needed. Body is printed only to explain
    // a failure.
    auto result = settingsEditPatch(kBaseline, edited);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(result->Changed()) << *result->Body;
  }
}

TEST(SettingsEditPatchTest, ChangesAreSentWithTheBaselineVersion) {
  // Every patch body starts with the baseline schema and resource_version, followed by the whole
  // edited values object with sorted keys, not only the changed keys.
  const std::string prefix = R"({"schema":"fan.settings.v1","resource_version":"42","values":)";
  struct Case {
    std::string edited;
    std::string values;
  };
  const Case cases[] = {
      {editFileWith("percent: 40", "percent: 55"),
       R"({"big":1000000,"curves":{"hdd":[{"percent":25,"temperature_c":35}]},"mode":"policy","note":"on","percent":55,"ratio":0.5})"},
      {editFileWith("    ratio: 0.5\n", "    ratio: 0.5\n    added: x\n"),
       R"({"added":"x","big":1000000,"curves":{"hdd":[{"percent":25,"temperature_c":35}]},"mode":"policy","note":"on","percent":40,"ratio":0.5})"},
      // A scalar set to null is sent as null; a list may lose elements.
      {editFileWith("    note: \"on\"\n", "    note: null\n"),
       R"({"big":1000000,"curves":{"hdd":[{"percent":25,"temperature_c":35}]},"mode":"policy","note":null,"percent":40,"ratio":0.5})"},
      {editFileWith("            - percent: 25\n              temperature_c: 35\n",
                    "            []\n"),
       R"({"big":1000000,"curves":{"hdd":[]},"mode":"policy","note":"on","percent":40,"ratio":0.5})"},
      // Inside a list nothing is checked: a point may lose a field.
      {editFileWith("              temperature_c: 35\n", ""),
       R"({"big":1000000,"curves":{"hdd":[{"percent":25}]},"mode":"policy","note":"on","percent":40,"ratio":0.5})"},
      // A quoted number stays text.
      {editFileWith("percent: 40", "percent: \"40\""),
       R"({"big":1000000,"curves":{"hdd":[{"percent":25,"temperature_c":35}]},"mode":"policy","note":"on","percent":"40","ratio":0.5})"},
  };
  for (const Case& c : cases) {
    auto result = settingsEditPatch(kBaseline, c.edited);
    ASSERT_TRUE(result) << result.error().message() << "\n" << c.edited;
    ASSERT_TRUE(result->Changed()) << c.edited;
    EXPECT_EQ(*result->Body, prefix + c.values + "}") << c.edited;
  }
}

TEST(SettingsEditPatchTest, RejectedEdits) {
  const std::pair<std::string, std::string> cases[] = {
      {editFileWith("resource_version: \"42\"", "resource_version: \"43\""),
       R"(resource_version is immutable (expected "42"))"},
      {editFileWith("resource_version: \"42\"\n", ""),
       R"(resource_version is immutable (expected "42"))"},
      {editFileWith("resource_version: \"42\"", "resource_version: 42"),
       "decode edited settings: json: settingsEnvelope.resource_version: expected string, got "
       "number 42"},
      {editFileWith("schema: fan.settings.v1", "schema: zone.settings.v1"),
       R"(schema is immutable (expected "fan.settings.v1"))"},
      {editFileWith("schema: fan.settings.v1\n", ""),
       R"(schema is immutable (expected "fan.settings.v1"))"},
      {editFileWith("    percent: 40\n", ""), "values.percent cannot be removed by edit"},
      {editFileWith("    curves:\n        hdd:\n            - percent: 25\n"
                    "              temperature_c: 35\n",
                    "    curves:\n        - 1\n"),
       "values.curves must remain an object"},
      {std::string(kEditFile) + "comment: hi\n", R"(unknown top-level settings field "comment")"},
      {editFileWith("values:\n", "values: null\nx_values:\n"),
       R"(unknown top-level settings field "x_values")"},
      {"resource_version: \"42\"\nschema: fan.settings.v1\nvalues: null\n",
       "values must be a JSON object"},
      {"resource_version: \"42\"\nschema: fan.settings.v1\n", "values must be a JSON object"},
      {"resource_version: \"42\"\nschema: fan.settings.v1\nvalues: [1]\n",
       "values must be a JSON object"},
      {"- a\n", "decode edited settings: json: expected object, got array"},
      {"# emptied\n", "decode edited YAML: EOF"},
      {std::string(kEditFile) + "---\n{}\n",
       "edited settings must contain exactly one YAML document"},
  };
  for (const auto& [edited, want] : cases) {
    auto result = settingsEditPatch(kBaseline, edited);
    ASSERT_FALSE(result) << edited;
    EXPECT_EQ(result.error().message(), want) << edited;
  }
}

TEST(RejectRemovedSettingsFieldsTest, ObjectsKeepTheirKeys) {
  using nlohmann::json;
  struct Case {
    json baseline;
    json edited;
    std::string want;  // empty: accepted
  };
  // Only object keys are guarded, recursively, with dotted paths from the given prefix. Scalars
  // may change type, arrays may shrink and a key may become null, but an object must stay an
  // object and keep every key.
  const Case cases[] = {
      {json(1), json("x"), ""},
      {json::array({1, 2}), json::array(), ""},
      {json::object(), json(nullptr), "v must remain an object"},
      {{{"a", 1}}, {{"a", nullptr}}, ""},
      {{{"a", 1}}, {{"a", 1}, {"b", 2}}, ""},
      {{{"a", 1}, {"b", 2}}, {{"b", 2}}, "v.a cannot be removed by edit"},
      {{{"a", {{"b", {{"c", 1}}}}}},
       {{"a", {{"b", json::object()}}}},
       "v.a.b.c cannot be removed by edit"},
      {{{"a", {{"b", 1}}}}, {{"a", json::array()}}, "v.a must remain an object"},
  };
  for (const Case& c : cases) {
    auto r = rejectRemovedSettingsFields(c.baseline, c.edited, "v");
    // An accepted edit compares as the empty string.
    EXPECT_EQ(r ? "" : r.error().message(), c.want) << c.baseline << " -> " << c.edited;
  }
}

}  // namespace
}  // namespace tarn::cmd::device
