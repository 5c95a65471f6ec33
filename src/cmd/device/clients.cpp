#include "cmd/device/clients.h"

#include <memory>
#include <utility>

#include "api/codec/json_codec.h"
#include "cmd/device/skeleton.h"
#include "config/port_transport.h"
#include "config/refresh_transport.h"
#include "config/resolve.h"
#include "output/color.h"

namespace tarn::cmd::device {

namespace {

constexpr std::string_view kServicePath = "/v1/device_management";

// The transport stack of one connection: port fallback, then token refresh for a registered
// profile, then the base transport of the HTTP client for the connection's TLS setting.
http::TransportPtr transportFor(const cmdutil::Factory& f, const config::Config& conn) {
  http::TransportPtr transport = f.HTTPClient(conn.Insecure)->transport;
  if (!transport) transport = f.HTTPClient(false)->transport;
  if (!conn.Profile.empty()) {
    transport = std::make_shared<config::refreshingTransport>(
        std::move(transport), conn.Profile, f.Refresh, conn.Insecure, f.config_path, f.LockWait);
  }
  config::PortProbe probe = [client = f.HTTPClient(false)](const http::Context& ctx,
                                                           const std::string& host_name) {
    return config::probeGatewayPort(*client, ctx, host_name);
  };
  return std::make_shared<config::portFallbackTransport>(std::move(transport), std::move(probe),
                                                         conn.Profile, f.config_path, f.LockWait);
}

}  // namespace

Result<std::vector<namedClient>> newClients(const cmdutil::Factory& f, const http::Context& ctx) {
  auto configs = config::ResolveProfiles(ctx, f.Refresh, f.ResolveOptions());
  if (!configs) return Fail(std::move(configs.error()));

  std::vector<namedClient> clients;
  clients.reserve(configs->size());
  for (const config::Config& conn : *configs) {
    auto http_client = std::make_shared<const http::Client>(http::Client{transportFor(f, conn)});
    dm::RequestEditorFn authorize = [token = conn.Token](const http::Context&,
                                                         http::Request& request) -> Result<void> {
      // The token is sent exactly as stored: the service expects no scheme word.
      if (!token.empty()) request.headers.Set("Authorization", token);
      return Ok();
    };
    auto client = dm::NewClientWithResponses(
        conn.Host + std::string(kServicePath),
        {dm::WithHTTPClient(http_client), dm::WithRequestEditorFn(std::move(authorize))});
    if (!client) return Fail(std::move(client.error()));
    clients.push_back(namedClient{conn.Profile, std::move(*client)});
  }
  return clients;
}

Result<Hosts> Hosts::Connect(const cmdutil::Factory& f, http::Context ctx) {
  auto clients = newClients(f, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  return Hosts(std::move(ctx), std::move(*clients), f.settings.parallel);
}

const std::string& clientProfile(const namedClient& client) { return client.Profile; }

Error apiError(const http::Response* response, std::string_view body) {
  auto decoded = dm::FromJSONText<dm::ErrorResponse>(body);
  if (!decoded || decoded->Message.empty()) {
    if (!response) return Error("unexpected response");
    return Error::Format("unexpected response: {}", response->status);
  }
  return Error::Format("{}: {}", decoded->Code, decoded->Message);
}

std::string colorDeviceState(const output::Colors& color, std::string_view state) {
  if (state == dm::DeviceStateOnline) return color.Green(state);
  if (state == dm::DeviceStateOffline || state == dm::DeviceStateFailed) return color.Red(state);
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
