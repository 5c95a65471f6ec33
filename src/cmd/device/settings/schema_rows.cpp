/*
 * Turns a settings JSON Schema into table rows. settingsSchemaToRows starts walkSchemaProperties
 * on values_schema. Each property becomes a row with its name, typeText, schemaConstraintString
 * and a one-line description. A top-level object property with properties is replaced by its
 * fields under dotted names. member treats any member of the wrong JSON kind as absent, so
 * malformed schema parts give blanks instead of failures.
 */
#include "cmd/device/settings/schema_rows.h"

#include <set>

#include "core/strings.h"
#include "encode/json_writer.h"
#include "encode/yaml_scalar.h"

namespace tarn::cmd::device {

namespace {

using nlohmann::json;

// The member when it is present and of the wanted kind, else nullptr (absent for our purposes).
const json* member(const json& object, const char* key, json::value_t kind) {
  // Lets callers pass any value, such as a property that is an array, without checking its kind
  // first.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->type() != kind) return nullptr;
  return &*it;
}

std::string stringMember(const json& object, const char* key) {
  const json* value = member(object, key, json::value_t::string);
  // A missing or non-string member gives "", which typeText reads as "any" and the description
  // column shows as blank.
  return value ? value->get<std::string>() : std::string();
}

// A value as a person reads it: texts without quotes, numbers in their shortest form.
std::string valueText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Integers also pass through double, so integers beyond 2^53 may print rounded.
  if (value.is_number()) return encode::FormatYAMLDouble(value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_null()) return "<nil>";
  // Arrays and objects print as compact JSON; a value that cannot be encoded prints as an empty
  // string.
  return encode::WriteJSON(value, 0).value_or("");
}

std::string typeText(const json& field) {
  std::string type = stringMember(field, "type");
  if (type.empty()) return "any";
  if (type != "array") return type;
  const json* items = member(field, "items", json::value_t::object);
  std::string item_type = items ? stringMember(*items, "type") : std::string();
  // {"type":"array","items":{"type":"integer"}} gives "array<integer>"; items without a type, or
  // no items object, give plain "array".
  return item_type.empty() ? "array" : "array<" + item_type + ">";
}

// Only newlines are replaced, so each row keeps to one line of the table.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

std::vector<std::vector<std::string>> settingsSchemaToRows(const dm::SettingsSchema& schema) {
  std::vector<std::vector<std::string>> rows;
  // A schema without values_schema gives no rows at all.
  if (schema.ValuesSchema) walkSchemaProperties("", json(*schema.ValuesSchema), false, rows);
  return rows;
}

void walkSchemaProperties(std::string_view prefix, const json& schema, bool nested,
                          std::vector<std::vector<std::string>>& rows) {
  const json* properties = member(schema, "properties", json::value_t::object);
  if (!properties) return;
  std::set<std::string> required;
  // Names in required that are not strings are ignored; the set holds bare names of this schema
  // level only.
  if (const json* list = member(schema, "required", json::value_t::array)) {
    for (const json& name : *list) {
      if (name.is_string()) required.insert(name.get<std::string>());
    }
  }
  // json objects keep their members in byte order of the names.
  for (const auto& [name, field] : properties->items()) {
    // Property definitions that are not objects give no row.
    if (!field.is_object()) continue;
    std::string field_name = prefix.empty() ? name : std::string(prefix) + "." + name;
    // The recursion passes nested as true, so a second level stays whole. With
    // {"fan":{"type":"object","properties":{"curve":{"type":"object","properties":{…}}}}}, the row
    // is "fan.curve" of type object.
    if (!nested && stringMember(field, "type") == "object" &&
        member(field, "properties", json::value_t::object)) {
      walkSchemaProperties(field_name, field, true, rows);
      continue;
    }
    // required is matched by the bare name against this level's own list, so "fan.mode" is
    // required only when fan's required lists "mode".
    rows.push_back({field_name, typeText(field),
                    schemaConstraintString(field, required.contains(name)),
                    oneLine(stringMember(field, "description"))});
  }
}

std::string schemaConstraintString(const json& field, bool required) {
  std::vector<std::string> parts;
  if (required) parts.push_back("required");
  if (const json* values = member(field, "enum", json::value_t::array);
      values && !values->empty()) {
    std::vector<std::string> texts;
    for (const json& value : *values) texts.push_back(valueText(value));
    parts.push_back(Join(texts, "|"));
  }
  // minimum and maximum are used whatever their JSON kind, unlike enum and items: minimum 0 with
  // maximum 100 gives "0-100".
  auto minimum = field.find("minimum");
  auto maximum = field.find("maximum");
  bool has_min = minimum != field.end();
  bool has_max = maximum != field.end();
  if (has_min && has_max) {
    parts.push_back(valueText(*minimum) + "-" + valueText(*maximum));
  } else if (has_min) {
    parts.push_back(">=" + valueText(*minimum));
  } else if (has_max) {
    parts.push_back("<=" + valueText(*maximum));
  }
  if (const json* items = member(field, "items", json::value_t::object)) {
    const json* item_fields = member(*items, "properties", json::value_t::object);
    if (item_fields && !item_fields->empty()) {
      std::vector<std::string> names;
      // Item field names come in byte order, as nlohmann objects keep them.
      for (const auto& [name, unused] : item_fields->items()) names.push_back(name);
      parts.push_back("item{" + Join(names, ",") + "}");
    }
  }
  // A field with no applicable part gives an empty string.
  return Join(parts, " ");
}

}  // namespace tarn::cmd::device
