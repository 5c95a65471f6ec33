/*
 * Builds one typed device-management client for each resolved profile. NewDeviceClients resolves
 * the profiles first. For each one, it wraps the base transport for the connection's TLS setting
 * with token refresh and then port fallback. It also attaches a request editor that sets the
 * Authorization header from the resolved token. Each client's base URL is the host followed by the
 * service path.
 */
#include "cmdutil/device_clients.h"

#include <memory>
#include <utility>

#include "config/port_transport.h"
#include "config/refresh_transport.h"

namespace tarn::cmdutil {

namespace {

namespace dm = api::device_management;

constexpr std::string_view kDeviceServicePath = "/v1/device_management";

// The transport stack of one connection: port fallback, then token refresh for a registered
// profile, then the base transport of the HTTP client for the connection's TLS setting.
http::TransportPtr deviceTransport(const Factory& f, const config::Config& conn) {
  http::TransportPtr transport = f.HTTPClient(conn.Insecure)->transport;
  // When the client for this TLS setting has no transport, the default verifying client's
  // transport is used instead.
  if (!transport) transport = f.HTTPClient(false)->transport;
  // The refresh layer is added only when the connection has a profile alias. It is built before
  // the port fallback so that it sits inside it.
  if (!conn.Profile.empty()) {
    transport = std::make_shared<config::refreshingTransport>(
        std::move(transport), conn.Profile, f.Refresh, conn.Insecure, f.config_path, f.LockWait);
  }
  // The port probe always uses the verifying default client, whatever the connection's TLS
  // setting.
  config::PortProbe probe = [client = f.HTTPClient(false)](const http::Context& ctx,
                                                           const std::string& host_name) {
    return config::probeGatewayPort(*client, ctx, host_name);
  };
  return std::make_shared<config::portFallbackTransport>(std::move(transport), std::move(probe),
                                                         conn.Profile, f.config_path, f.LockWait);
}

}  // namespace

Result<std::vector<namedClient>> NewDeviceClients(const Factory& f, const http::Context& ctx,
                                                  const config::ResolveOptions& options) {
  auto configs = config::ResolveProfiles(ctx, f.Refresh, options);
  if (!configs) return Fail(std::move(configs.error()));

  std::vector<namedClient> clients;
  clients.reserve(configs->size());
  for (const config::Config& conn : *configs) {
    auto http_client = std::make_shared<const http::Client>(http::Client{deviceTransport(f, conn)});
    // The token is captured by value, so each client keeps its own profile's token after configs
    // goes out of scope.
    dm::RequestEditorFn authorize = [token = conn.Token](const http::Context&,
                                                         http::Request& request) -> Result<void> {
      // The token is sent exactly as stored: the service expects no scheme word.
      if (!token.empty()) request.headers.Set("Authorization", token);
      return Ok();
    };
    auto client = dm::NewClientWithResponses(
        conn.Host + std::string(kDeviceServicePath),
        {dm::WithHTTPClient(http_client), dm::WithRequestEditorFn(std::move(authorize))});
    // A single client that cannot be built ends the loop, and the clients already built are
    // discarded.
    if (!client) return Fail(std::move(client.error()));
    clients.push_back(namedClient{conn.Profile, std::move(*client)});
  }
  return clients;
}

}  // namespace tarn::cmdutil
