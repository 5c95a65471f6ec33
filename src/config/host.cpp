#include "config/host.h"

#include "core/strings.h"
#include "http/url.h"

namespace tarn::config {

namespace {

std::string trim_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Result<std::string> NormalizeHost(std::string_view text) {
  std::string with_scheme(text);
  if (with_scheme.find("://") == std::string::npos) with_scheme = "http://" + with_scheme;
  auto parsed = http::ParseURL(with_scheme);
  if (!parsed || parsed->hostname.empty()) {
    return Fail(Error::Format("invalid host {}", Quote(http::RedactURL(with_scheme))));
  }
  return trim_trailing_slashes(with_scheme);
}

Result<std::string> Hostname(std::string_view text) {
  auto normalized = NormalizeHost(text);
  if (!normalized) return Fail(normalized.error());
  auto parsed = http::ParseURL(*normalized);
  if (!parsed) return Fail(parsed.error());
  return parsed->hostname;
}

Result<std::string> HostWithDiscoveredPort(std::string_view text, const identity::Info* info) {
  auto normalized = NormalizeHost(text);
  if (!normalized) return Fail(normalized.error());
  if (info == nullptr || !info->Port || *info->Port == 0 || *info->Port == 80) {
    return *normalized;
  }
  auto parsed = http::ParseURL(*normalized);
  if (!parsed) return Fail(parsed.error());
  if (!parsed->port.empty()) return *normalized;
  parsed->port = std::to_string(*info->Port);
  return trim_trailing_slashes(parsed->String());
}

}  // namespace tarn::config
