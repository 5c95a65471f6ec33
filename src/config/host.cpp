#include "config/host.h"

#include "core/strings.h"
#include "http/url.h"

namespace tarn::config {

namespace {

std::string trimTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// Whether the text starts with a scheme and "://" ("https://nas"); a "://" further on, after
// other characters, belongs to the rest ("nas/x://y" has none).
bool hasScheme(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(text[0])) return false;
  for (char c : text.substr(1, sep - 1)) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

Result<std::string> NormalizeHost(std::string_view text) {
  std::string with_scheme(text);
  if (!hasScheme(with_scheme)) with_scheme = "http://" + with_scheme;
  auto parsed = http::ParseURL(with_scheme);
  if (!parsed || parsed->hostname.empty()) {
    return Fail(Error::Format("invalid host {}", Quote(http::RedactURL(with_scheme))));
  }
  return trimTrailingSlashes(with_scheme);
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
  // A missing port, 0 or 80 leaves the normalised host unchanged.
  if (info == nullptr || !info->Port || *info->Port == 0 || *info->Port == 80) {
    return *normalized;
  }
  auto parsed = http::ParseURL(*normalized);
  if (!parsed) return Fail(parsed.error());
  if (!parsed->port.empty()) return *normalized;
  parsed->port = std::to_string(*info->Port);
  return trimTrailingSlashes(parsed->String());
}

}  // namespace tarn::config
