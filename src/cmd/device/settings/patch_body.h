#pragma once

// The body of a settings merge patch: made from --set items, and completed per host with the
// host's current resource version so that every host checks the patch against its own state.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/device_management/client_with_responses.h"
#include "core/error.h"
#include "http/context.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// {"schema": schema, "values": values} as JSON text (schema may be empty, the host's current
// one is filled in per host). A value JSON cannot hold (NaN, infinity) is an error.
Result<std::string> SetPatchBody(std::string_view schema, const nlohmann::json& values);

// The body to send to one host. A body whose resource_version is a non-empty string is
// returned exactly as given, and the host is not asked. Otherwise the host's current document
// supplies resource_version (replacing any other value) and, unless the body names a
// non-empty schema, the schema; the completed body has its keys in byte order and its numbers
// pass through doubles. Errors: "decode patch document: %w" for a body that is not a JSON
// object, "get current settings version: %w", and those of settingsEnvelopeFromDocument.
Result<std::string> patchBodyForClient(const http::Context& ctx,
                                       const dm::ClientWithResponses& client,
                                       std::string_view device_id, const std::string& body);

}  // namespace tarn::cmd::device
