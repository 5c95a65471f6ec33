/*
 * Fetches a device's settings document and checks that it can serve as the baseline of a change.
 * getSettings keeps the Data of a JSON 200 answer. settingsEnvelopeFromDocument encodes the
 * document as JSON text and decodes that text into the envelope, keeping both so the values stay
 * exactly as the host wrote them.
 */
#include "cmd/device/settings/envelope.h"

#include "cmd/device/clients.h"

namespace tarn::cmd::device {

Result<dm::SettingsDocument> getSettings(const http::Context& ctx,
                                         const dm::ClientWithResponses& client,
                                         std::string_view device_id) {
  return FromResponse(client.GetDeviceSettingsWithResponse(ctx, device_id),
                      &dm::GetDeviceSettingsHTTPResponse::JSON200,
                      &dm::GetDeviceSettingsResponse::Data);
}

Result<CheckedSettings> settingsEnvelopeFromDocument(const dm::SettingsDocument& document) {
  auto json = dm::ToJSONText(document);
  if (!json) return Fail(std::move(json.error()));
  // Decoding the document's own JSON text leaves values as raw JSON text instead of converting
  // each member.
  auto envelope = api::codec::FromJSONText<settingsEnvelope>(*json);
  if (!envelope) return Fail(std::move(envelope.error()));
  // The schema is checked before the resource version, so a document lacking both reports the
  // schema.
  if (envelope->Schema.empty()) return Fail("settings response has no schema");
  if (envelope->ResourceVersion.empty()) return Fail("settings response has no resource_version");
  return CheckedSettings{std::move(*envelope), std::move(*json)};
}

}  // namespace tarn::cmd::device
