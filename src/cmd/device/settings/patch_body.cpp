/*
 * Builds and completes settings merge patch bodies. SetPatchBody wraps --set values together with
 * a schema. patchBodyForClient decodes a body as an object and returns it untouched when it
 * already carries a resource version. Otherwise it reads the host's current document through
 * getSettings and settingsEnvelopeFromDocument, fills in the missing members and encodes the
 * object again.
 */
#include "cmd/device/settings/patch_body.h"

#include "cmd/device/settings/envelope.h"
#include "encode/json_writer.h"

namespace tarn::cmd::device {

namespace {

// A member that is missing, not a string or an empty string counts as absent, so
// {"resource_version": 5} is completed and its 5 replaced.
bool isNonEmptyString(const dm::Object& body, const std::string& key) {
  auto it = body.find(key);
  return it != body.end() && it->second.is_string() &&
         !it->second.get_ref<const std::string&>().empty();
}

}  // namespace

Result<std::string> SetPatchBody(std::string_view schema, const nlohmann::json& values) {
  nlohmann::json body = {{"schema", std::string(schema)}, {"values", values}};
  return encode::WriteJSON(body, 0);
}

Result<std::string> patchBodyForClient(const http::Context& ctx,
                                       const dm::ClientWithResponses& client,
                                       std::string_view device_id, const std::string& body) {
  auto fields = dm::FromJSONText<dm::Object>(body);
  if (!fields) return Fail(Error::Wrapf(std::move(fields.error()), "decode patch document: {}"));
  // Returned untouched, so the host is not asked for its current document.
  if (isNonEmptyString(*fields, "resource_version")) return body;

  auto current = getSettings(ctx, client, device_id);
  if (!current) {
    return Fail(Error::Wrapf(std::move(current.error()), "get current settings version: {}"));
  }
  auto checked = settingsEnvelopeFromDocument(*current);
  if (!checked) return Fail(std::move(checked.error()));

  (*fields)["resource_version"] = checked->Envelope.ResourceVersion;
  if (!isNonEmptyString(*fields, "schema")) (*fields)["schema"] = checked->Envelope.Schema;
  return dm::ToJSONText(*fields);
}

}  // namespace tarn::cmd::device
