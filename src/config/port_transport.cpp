#include "config/port_transport.h"

#include "config/file.h"
#include "config/lock.h"
#include "http/tls.h"
#include "http/url.h"
#include "identity/probe.h"

namespace tarn::config {

namespace {

std::string hostNameOf(const std::string& url) {
  auto parsed = http::ParseURL(url);
  return parsed ? parsed->hostname : std::string();
}

}  // namespace

std::optional<int> probeGatewayPort(const http::Client& client, const http::Context& ctx,
                                    const std::string& host_name) {
  auto info = identity::ProbeWithTimeout(client, ctx, host_name, std::chrono::seconds(1));
  if (!info || !info->Port || *info->Port == 0) return std::nullopt;
  return static_cast<int>(*info->Port);
}

std::optional<int> portFallbackTransport::cachedPort(const std::string& host_name) {
  std::lock_guard<std::mutex> lock(mu);
  auto it = fixed.find(host_name);
  if (it == fixed.end()) return std::nullopt;
  return it->second;
}

void portFallbackTransport::rememberPort(const std::string& url, int port) {
  auto parsed = http::ParseURL(url);
  if (!parsed) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    fixed[parsed->hostname] = port;
  }
  if (profile.empty()) return;
  // Persisting is best effort: the learnt port is used for the rest of the run regardless.
  auto lock = LockFile(config_path, lock_wait);
  if (!lock) return;
  auto file = Load(config_path);
  if (!file) return;
  auto it = file->Profiles.find(profile);
  if (it == file->Profiles.end()) return;
  std::string host = http::hostURL(parsed->scheme, parsed->hostname, port);
  if (host == it->second.Host) return;
  it->second.Host = host;
  (void)file->Save(config_path);
}

Result<http::Response> portFallbackTransport::RoundTrip(const http::Request& original) {
  std::string host_name = hostNameOf(original.url);
  http::Request request = original;
  if (auto port = cachedPort(host_name); port && *port != http::currentPort(request.url)) {
    if (auto moved = http::withPort(request, *port)) request = std::move(*moved);
  }

  auto first = base->RoundTrip(request);
  if (first) return first;
  if (request.context.Done()) return first;
  // A certificate that was not accepted came from the host the user named: it answered where
  // it was asked, so it has not moved, and the error about that host is the one to report.
  if (http::IsCertificateError(first.error())) return first;

  auto found = probe ? probe(request.context, host_name) : std::nullopt;
  if (!found || *found == http::currentPort(request.url)) return first;

  auto retry = http::withPort(request, *found);
  if (!retry) return first;
  auto second = base->RoundTrip(*retry);
  if (second) rememberPort(retry->url, *found);
  return second;
}

}  // namespace tarn::config
