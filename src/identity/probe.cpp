/*
 * Fetches and checks a host's identity document. ProbePort builds the plain HTTP URL, narrows the
 * caller's context by the time-out, sends one GET, and then requires status 200, a decodable
 * document, and a non-empty model and hash. ProbeWithTimeout fixes the port and Probe also fixes
 * the time-out.
 */
#include "identity/probe.h"

#include <string>

#include "http/transport.h"
#include "http/url.h"

namespace tarn::identity {

Result<Info> ProbePort(const http::Client& client, const http::Context& ctx, std::string_view host,
                       int port, std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "GET";
  request.url = "http://" + http::JoinHostPort(host, std::to_string(port)) + "/";
  request.context = ctx.WithTimeout(timeout);
  // A reference into request, used by every error message below.
  const std::string& url = request.url;

  auto response = client.Do(request);
  if (!response) return Fail(Error::Wrapf(response.error(), "no response from {}: {}", url));
  if (response->status_code != 200) {
    return Fail(Error::Format("{} returned {}", url, response->status));
  }
  auto info = DecodeInfo(response->body);
  if (!info) {
    return Fail(
        Error::Wrapf(info.error(), "{} did not return a valid device info document: {}", url));
  }
  // DecodeInfo accepts an empty object, so this check rejects a 200 JSON answer from some other
  // service.
  if (info->DeviceModel.empty() || info->Hash.empty()) {
    return Fail(
        Error::Format("{} does not look like a TarnOS device (missing device_model/hash)", url));
  }
  return info;
}

Result<Info> ProbeWithTimeout(const http::Client& client, const http::Context& ctx,
                              std::string_view host, std::chrono::milliseconds timeout) {
  return ProbePort(client, ctx, host, kIdentityPort, timeout);
}

Result<Info> Probe(const http::Client& client, const http::Context& ctx, std::string_view host) {
  return ProbeWithTimeout(client, ctx, host, kDefaultProbeTimeout);
}

}  // namespace tarn::identity
