/*
 * Implements the helpers that device subcommands share. Hosts::Connect builds one client per
 * addressed profile through newClients and hands them, with the run's parallel setting, to Hosts.
 * apiError turns a response without a success record into an Error, and the colour helpers map
 * state strings to colours.
 */
#include "cmd/device/clients.h"

#include <utility>

#include "api/codec/json_codec.h"
#include "cmd/device/skeleton.h"
#include "output/color.h"

namespace tarn::cmd::device {

Result<std::vector<namedClient>> newClients(const cmdutil::Factory& f, const http::Context& ctx) {
  return cmdutil::NewDeviceClients(f, ctx, f.ResolveOptions());
}

Result<Hosts> Hosts::Connect(const cmdutil::Factory& f, http::Context ctx) {
  auto clients = newClients(f, ctx);
  // A resolution error is returned as is, and no Hosts is built.
  if (!clients) return Fail(std::move(clients.error()));
  return Hosts(std::move(ctx), std::move(*clients), f.settings.parallel);
}

const std::string& clientProfile(const namedClient& client) { return client.Profile; }

Error apiError(const http::Response* response, std::string_view body) {
  auto decoded = dm::FromJSONText<dm::ErrorResponse>(body);
  // A body that does not decode, or that decodes with an empty message, falls back to the status;
  // for example, "oops" with status 502 gives "unexpected response: 502".
  if (!decoded || decoded->Message.empty()) {
    if (!response) return Error("unexpected response");
    return Error::Format("unexpected response: {}", response->status);
  }
  return Error::Format("{}: {}", decoded->Code, decoded->Message);
}

std::string colorDeviceState(const output::Colors& color, std::string_view state) {
  if (state == dm::DeviceStateOnline) return color.Green(state);
  if (state == dm::DeviceStateOffline || state == dm::DeviceStateFailed) return color.Red(state);
  // Any state not listed, including ones the service may add, falls through to yellow.
  return color.Yellow(state);
}

std::string colorOperationState(const output::Colors& color, std::string_view state) {
  if (state == dm::OperationStateSucceeded) return color.Green(state);
  if (state == dm::OperationStateFailed || state == dm::OperationStateCanceled) {
    return color.Red(state);
  }
  return color.Yellow(state);
}

std::string deref(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace tarn::cmd::device
