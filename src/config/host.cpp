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

std::string RedactHost(std::string_view text) {
  size_t start = text.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  size_t end = text.find_first_of("/?#", start);
  std::string_view authority =
      text.substr(start, end == std::string_view::npos ? end : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(text);
  std::string out(text);
  out.replace(start + colon + 1, at - colon - 1, "xxxxx");
  return out;
}

Result<std::string> NormalizeHost(std::string_view text) {
  std::string with_scheme(text);
  if (with_scheme.find("://") == std::string::npos) with_scheme = "http://" + with_scheme;
  auto parsed = http::ParseURL(with_scheme);
  if (!parsed || parsed->hostname.empty()) {
    return Fail(Error::Format("invalid host {}", Quote(RedactHost(with_scheme))));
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
