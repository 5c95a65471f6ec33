#include "config/port_transport.h"

#include <charconv>

#include "config/file.h"
#include "config/lock.h"
#include "http/url.h"
#include "identity/probe.h"

namespace tarn::config {

namespace {

std::string bracket(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string host_name_of(const std::string& url) {
  auto parsed = http::ParseURL(url);
  return parsed ? parsed->hostname : std::string();
}

}  // namespace

std::optional<int> probeGatewayPort(const http::Context& ctx, const std::string& host_name) {
  auto info = identity::ProbeWithTimeout(ctx, host_name, std::chrono::seconds(1));
  if (!info || !info->Port || *info->Port == 0) return std::nullopt;
  return static_cast<int>(*info->Port);
}

int currentPort(const std::string& url) {
  auto parsed = http::ParseURL(url);
  if (!parsed) return 0;
  if (!parsed->port.empty()) {
    int port = 0;
    auto [ptr, ec] =
        std::from_chars(parsed->port.data(), parsed->port.data() + parsed->port.size(), port);
    return ec == std::errc() && ptr == parsed->port.data() + parsed->port.size() ? port : 0;
  }
  return parsed->scheme == "https" ? 443 : 80;
}

std::string hostURL(const std::string& scheme_in, const std::string& host_name, int port) {
  std::string scheme = scheme_in.empty() ? "http" : scheme_in;
  int default_port = scheme == "https" ? 443 : 80;
  if (port == default_port) return scheme + "://" + bracket(host_name);
  return scheme + "://" + bracket(host_name) + ":" + std::to_string(port);
}

Result<http::Request> withPort(const http::Request& request, int port) {
  // The body lives in memory, so the copy always gets the same bytes.
  http::Request copy = request;
  auto parsed = http::ParseURL(request.url);
  if (!parsed) return Fail(parsed.error());
  parsed->port = std::to_string(port);
  copy.url = parsed->String();
  copy.headers.Del("Host");
  return copy;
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
  auto lock = LockFile();
  if (!lock) return;
  auto file = Load();
  if (!file) return;
  auto it = file->Profiles.find(profile);
  if (it == file->Profiles.end()) return;
  std::string host = hostURL(parsed->scheme, parsed->hostname, port);
  if (host == it->second.Host) return;
  it->second.Host = host;
  (void)file->Save();
}

Result<http::Response> portFallbackTransport::RoundTrip(const http::Request& original) {
  std::string host_name = host_name_of(original.url);
  http::Request request = original;
  if (auto port = cachedPort(host_name); port && *port != currentPort(request.url)) {
    if (auto moved = withPort(request, *port)) request = std::move(*moved);
  }

  auto first = base->RoundTrip(request);
  if (first) return first;
  if (request.context.Done()) return first;

  auto found = probe ? probe(request.context, host_name) : std::nullopt;
  if (!found || *found == currentPort(request.url)) return first;

  auto retry = withPort(request, *found);
  if (!retry) return first;
  auto second = base->RoundTrip(*retry);
  if (second) rememberPort(retry->url, *found);
  return second;
}

}  // namespace tarn::config
