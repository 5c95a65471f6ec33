#pragma once

// What every device subcommand shares: one typed client per addressed profile, the rule that
// turns a call's typed response into a value or an error, and small presentation helpers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/client_with_responses.h"
#include "cli/command.h"
#include "cmdutil/device_clients.h"
#include "cmdutil/factory.h"
#include "core/error.h"
#include "http/context.h"
#include "http/transport.h"
#include "output/color.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// One resolved connection ready for use; lives for one command run.
using cmdutil::namedClient;

// One client per profile that the global options address, in resolution order
// (cmdutil::NewDeviceClients with the run's resolve options). Each client sends through port
// fallback (outermost), then token refresh (only for a connection with a profile alias), then
// the HTTP client's base transport, and carries the resolved token verbatim as the
// "Authorization" header (none when the token is empty). Resolution errors are returned
// unchanged and no client is built.
Result<std::vector<namedClient>> newClients(const cmdutil::Factory& f, const http::Context& ctx);

// The profile-naming function of the fan-out.
const std::string& clientProfile(const namedClient& client);

// The error for an answer that carries no success record: "<code>: <message>" from the
// service's error record, or "unexpected response[: <status>]" when the body is not one or its
// message is empty. response may be null (no HTTP response at all).
Error apiError(const http::Response* response, std::string_view body);

// A device state in its colour: online green, offline and failed red, anything else yellow.
std::string colorDeviceState(const output::Colors& color, std::string_view state);
// An operation state in its colour: succeeded green, failed and canceled red, anything else
// (still running) yellow.
std::string colorOperationState(const output::Colors& color, std::string_view state);

// The text, or "" when absent.
std::string deref(const std::optional<std::string>& text);

// The value of one profile's call: a transport error unchanged; the success record's member
// (envelope->*data) when the typed response holds it; otherwise apiError of the answer.
//   FromResponse(client.GetDevicesWithResponse(ctx, params),
//                &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data)
template <typename Response, typename Envelope, typename Value>
Result<Value> FromResponse(Result<Response> response, std::optional<Envelope> Response::*success,
                           Value Envelope::*data) {
  if (!response) return Fail(std::move(response.error()));
  auto& envelope = (*response).*success;
  if (envelope) return std::move((*envelope).*data);
  return Fail(apiError(&response->HTTPResponse, response->Body));
}

}  // namespace tarn::cmd::device
