/*
 * Builds the patch for settings edit. It converts the edited YAML to JSON and decodes both the
 * edit and the baseline envelope. It refuses unknown top-level keys, changes to schema or
 * resource_version, non-object values and any removed values field. The remaining values are then
 * compared canonically. Equal values give an empty result, and otherwise the edited envelope is
 * encoded as the body. rejectRemovedSettingsFields walks the baseline and edited trees in step,
 * recursing into nested objects.
 */
#include "cmd/device/settings/edit_patch.h"

#include "api/codec/json_codec.h"
#include "cmd/device/settings/edit_yaml.h"
#include "cmd/device/settings/envelope.h"
#include "core/strings.h"
#include "encode/json_writer.h"

namespace tarn::cmd::device {

namespace {

namespace codec = api::codec;

constexpr std::string_view kTopLevelFields[] = {"schema", "resource_version", "values"};

// The generic value of JSON text (numbers as doubles).
Result<nlohmann::json> genericValue(std::string_view text) {
  auto parsed = codec::ParseJSONText(text);
  if (!parsed) return Fail(std::move(parsed.error()));
  return codec::GenericValue(*parsed);
}

}  // namespace

Result<SettingsEditResult> settingsEditPatch(std::string_view baseline_json,
                                             std::string_view edited_yaml) {
  auto edited_json = yamlDocumentToJSON(edited_yaml);
  if (!edited_json) return Fail(std::move(edited_json.error()));

  auto baseline = codec::FromJSONText<settingsEnvelope>(baseline_json);
  if (!baseline) {
    return Fail(Error::Wrapf(std::move(baseline.error()), "decode original settings: {}"));
  }

  // Decoding into a map of raw JSON exposes every top-level key, so an extra key can be refused by
  // name.
  auto fields = codec::FromJSONText<std::map<std::string, codec::RawJSON>>(*edited_json);
  if (!fields) return Fail(Error::Wrapf(std::move(fields.error()), "decode edited settings: {}"));
  for (const auto& [key, unused] : *fields) {
    if (std::find(std::begin(kTopLevelFields), std::end(kTopLevelFields), key) ==
        std::end(kTopLevelFields)) {
      return Fail(Error::Format("unknown top-level settings field {}", Quote(key)));
    }
  }

  auto edited = codec::FromJSONText<settingsEnvelope>(*edited_json);
  if (!edited) return Fail(Error::Wrapf(std::move(edited.error()), "decode edited settings: {}"));
  if (edited->Schema != baseline->Schema) {
    return Fail(Error::Format("schema is immutable (expected {})", Quote(baseline->Schema)));
  }
  if (edited->ResourceVersion != baseline->ResourceVersion) {
    return Fail(Error::Format("resource_version is immutable (expected {})",
                              Quote(baseline->ResourceVersion)));
  }
  // A values field that is absent or null leaves empty or "null" text, e.g. a bare "values:" line
  // in the YAML is refused here.
  std::string_view edited_values = TrimSpace(edited->Values.text);
  if (edited_values.empty() || edited_values == "null") {
    return Fail("values must be a JSON object");
  }

  auto original = genericValue(baseline->Values.text);
  if (!original)
    return Fail(Error::Wrapf(std::move(original.error()), "decode original values: {}"));
  auto changed = genericValue(edited_values);
  if (!changed) return Fail(Error::Wrapf(std::move(changed.error()), "decode edited values: {}"));
  // Catches arrays and scalars, e.g. "values: [1, 2]".
  if (!changed->is_object()) return Fail("values must be a JSON object");

  // Starting the path at "values" makes errors read like "values.fan.percent cannot be removed by
  // edit".
  if (auto r = rejectRemovedSettingsFields(*original, *changed, "values"); !r) {
    return Fail(std::move(r.error()));
  }

  // Both sides as canonical JSON: keys in byte order, numbers in their shortest form.
  auto original_text = encode::WriteJSON(*original, 0);
  auto changed_text = encode::WriteJSON(*changed, 0);
  // If either text fails to encode, the comparison is skipped and the edit counts as changed.
  if (original_text && changed_text && *original_text == *changed_text) {
    return SettingsEditResult{};
  }

  // The edited envelope is encoded as the body. Its schema and resource_version were already
  // checked to equal the baseline's.
  auto body = codec::ToJSONText(*edited);
  if (!body) return Fail(Error::Wrapf(std::move(body.error()), "encode settings patch: {}"));
  return SettingsEditResult{std::move(*body)};
}

Result<void> rejectRemovedSettingsFields(const nlohmann::json& baseline,
                                         const nlohmann::json& edited, const std::string& path) {
  // Recursion stops at non-objects, so a list or scalar in the baseline may change freely, e.g.
  // [1,2] to [3].
  if (!baseline.is_object()) return Ok();
  if (!edited.is_object()) return Fail(Error::Format("{} must remain an object", path));
  // Only baseline keys are checked, so keys added by the edit are accepted.
  for (const auto& [key, value] : baseline.items()) {
    auto it = edited.find(key);
    if (it == edited.end()) {
      return Fail(Error::Format("{}.{} cannot be removed by edit", path, key));
    }
    if (auto r = rejectRemovedSettingsFields(value, *it, path + "." + key); !r) return r;
  }
  return Ok();
}

}  // namespace tarn::cmd::device
