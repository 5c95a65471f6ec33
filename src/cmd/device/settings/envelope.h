#pragma once

// A device's settings document as the settings commands work with it: fetched from the host,
// checked, and held with its values as JSON text, so that an edit can be compared with the
// document it started from and the values sent back as they were written.

#include <string>
#include <string_view>

#include "api/codec/raw_json.h"
#include "api/device_management/client_with_responses.h"
#include "core/error.h"
#include "http/context.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

struct settingsEnvelope {
  std::string Schema;
  std::string ResourceVersion;
  api::codec::RawJSON Values;  // the compact JSON text of the values member
};

constexpr auto JSONMembers(api::codec::Tag<settingsEnvelope>) {
  using R = settingsEnvelope;
  return api::codec::Record<R>("settingsEnvelope",                                             //
                               api::codec::Required("schema", &R::Schema),                     //
                               api::codec::Required("resource_version", &R::ResourceVersion),  //
                               api::codec::Required("values", &R::Values));
}

// The device's current settings document. A transport error is returned unchanged; an answer
// without a settings document gives apiError.
Result<dm::SettingsDocument> getSettings(const http::Context& ctx,
                                         const dm::ClientWithResponses& client,
                                         std::string_view device_id);

// A settings document that can serve as the baseline of a change.
struct CheckedSettings {
  settingsEnvelope Envelope;
  std::string JSON;  // the document as JSON: resource_version, schema, values (null if absent)
};

// Checks that the document names its schema and resource version: "settings response has no
// schema", then "settings response has no resource_version".
Result<CheckedSettings> settingsEnvelopeFromDocument(const dm::SettingsDocument& document);

}  // namespace tarn::cmd::device
