/*
 * Tests how a settings schema's values_schema becomes table rows of path, type, constraint text
 * and description, and how the constraint text is built on its own. schemaOf wraps a bare
 * values_schema fragment in a full schema document and decodes it, so each case states only the
 * fragment it checks. The expected rows come out ordered by the bytes of their dotted paths. An
 * object that has properties gives no row of its own, only rows for its children.
 */
#include "cmd/device/settings/schema_rows.h"

#include <gtest/gtest.h>

namespace tarn::cmd::device {
namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// The fragment is spliced into the JSON text unchanged, so a malformed fragment fails the decode
// rather than the comparison.
dm::SettingsSchema schemaOf(std::string_view values_schema) {
  auto parsed = dm::FromJSONText<dm::SettingsSchema>(
      R"({"id": "x.v1", "description": "not a row", "values_schema": )" +
      std::string(values_schema) + "}");
  // EXPECT rather than ASSERT because the helper must return a value; on failure the default
  // schema is returned and the test goes on to a failing comparison.
  EXPECT_TRUE(parsed) << parsed.error().message();
  return parsed.value_or(dm::SettingsSchema{});
}

// The non-string 7 in the required list adds nothing, and neither does the "ignored" property,
// which is not an object. The newline in the description comes out as a space, and "curves" gives
// no row, only its two children.
TEST(SettingsSchemaRowsTest, FanLikeSchema) {
  const char* fan = R"({
    "type": "object", "required": ["mode", 7],
    "properties": {
      "mode": {"type": "string", "enum": ["auto", "manual", "policy"],
               "description": "control mode:\nauto or manual"},
      "percent": {"type": "integer", "minimum": 0, "maximum": 100},
      "curves": {"type": "object", "required": ["hdd"], "properties": {
        "hdd": {"type": "array", "items": {"type": "object", "properties": {
          "temperature_c": {"type": "integer"}, "percent": {"type": "integer"}}}},
        "board": {"type": "array", "items": {"type": "object", "properties": {
          "temperature_c": {"type": "integer"}, "percent": {"type": "integer"}}}}}},
      "ignored": "not an object"
    }})";
  const Rows want{
      {"curves.board", "array<object>", "item{percent,temperature_c}", ""},
      // Required is looked up in the object's own list, by the bare name.
      {"curves.hdd", "array<object>", "required item{percent,temperature_c}", ""},
      {"mode", "string", "required auto|manual|policy", "control mode: auto or manual"},
      {"percent", "integer", "0-100", ""},
  };
  EXPECT_EQ(settingsSchemaToRows(schemaOf(fan)), want);
}

// A type given as a list, an empty type or no type at all reads as "any". An array's item type
// shows in angle brackets only when the items name one. "empty", an object with no properties,
// gives no row.
TEST(SettingsSchemaRowsTest, TypesAndNesting) {
  const char* schema = R"({"properties": {
    "a": {"type": "object", "properties": {
      "b": {"type": "object", "properties": {"c": {"type": "integer"}}},
      "z": {"type": ["string", "null"]}}},
    "empty": {"type": "object", "properties": {}},
    "free": {"type": "object"},
    "list": {"type": "array"},
    "loose": {"type": "array", "items": {"description": "no type"}},
    "names": {"type": "array", "items": {"type": "string"}},
    "untyped": {},
    "blank": {"type": ""},
    "Upper": {"type": "boolean"}
  }})";
  const Rows want{
      {"Upper", "boolean", "", ""},  // byte order: capitals first
      {"a.b", "object", "", ""},     // expanded one level deep only
      {"a.z", "any", "", ""},       {"blank", "any", "", ""},   {"free", "object", "", ""},
      {"list", "array", "", ""},    {"loose", "array", "", ""}, {"names", "array<string>", "", ""},
      {"untyped", "any", "", ""},
  };
  EXPECT_EQ(settingsSchemaToRows(schemaOf(schema)), want);
}

// Properties that are an empty object, a list, or a whole schema of null all give no rows.
TEST(SettingsSchemaRowsTest, NoProperties) {
  for (const char* values_schema : {"{}", R"({"properties": []})", "null"}) {
    EXPECT_EQ(settingsSchemaToRows(schemaOf(values_schema)), Rows{}) << values_schema;
  }
}

// The parts are joined by spaces in the order required, enum, range, item fields. A range with
// both bounds is "lo-hi" and with one bound ">=" or "<=". Numbers print in %g form, so 1000000
// becomes 1e+06. Only a non-empty enum list counts, and item field names are sorted.
TEST(SchemaConstraintStringTest, PartsInOrder) {
  struct Case {
    const char* field;
    bool required;
    const char* want;
  };
  const Case cases[] = {
      {R"({})", false, ""},
      {R"({})", true, "required"},
      {R"({"minimum": 10})", false, ">=10"},
      {R"({"maximum": 1000000})", false, "<=1e+06"},
      {R"({"minimum": 0.5, "maximum": 99.5})", false, "0.5-99.5"},
      {R"({"minimum": null})", false, ">=<nil>"},  // counted by presence alone
      {R"({"maximum": "high"})", false, "<=high"},
      {R"({"enum": []})", false, ""},
      {R"({"enum": "auto"})", false, ""},
      {R"({"enum": ["a", 2, 2.5, true]})", false, "a|2|2.5|true"},
      {R"({"items": {"properties": {}}})", false, ""},
      {R"({"items": {"properties": {"b": {}, "a": {}}}})", false, "item{a,b}"},
      {R"({"enum": [1, 2], "minimum": 1, "maximum": 2, "items": {"properties": {"x": {}}}})", true,
       "required 1|2 1-2 item{x}"},
  };
  for (const Case& c : cases) {
    // Numbers arrive as doubles from the wire, as in a decoded schema.
    json field = dm::FromJSONText<json>(c.field).value();
    EXPECT_EQ(schemaConstraintString(field, c.required), c.want) << c.field;
  }
}

}  // namespace
}  // namespace tarn::cmd::device
