#include "http/proxy.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstring>
#include <optional>
#include <utility>

#include "core/strings.h"
#include "http/url.h"

namespace tarn::http {

namespace {

constexpr std::string_view kProxyRedacted = "xxxxx";

// Where the password of a proxy setting lies, [first, second) (empty for "user:@host"); nullopt
// when the setting has no "user:password@" part.
std::optional<std::pair<size_t, size_t>> proxyPassword(std::string_view proxy) {
  size_t at = proxy.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  // A "://" after the "@" is no scheme's: then the user information starts the text.
  size_t sep = proxy.find("://");
  size_t start = sep == std::string_view::npos || sep + 3 > at ? 0 : sep + 3;
  size_t colon = proxy.substr(start, at - start).find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{start + colon + 1, at};
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The first of the names that is set to a non-empty value.
std::string firstSet(const EnvLookup& env, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    auto value = env(name);
    if (value && !value->empty()) return *value;
  }
  return "";
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (ToLower(host) == "localhost") return true;
  std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

ProxySetting ProxyFromEnvironment(std::string_view scheme, const EnvLookup& env) {
  ProxySetting setting;
  if (ToLower(scheme) == "https") {
    setting.proxy = firstSet(env, "HTTPS_PROXY", "https_proxy");
  } else if (!env("REQUEST_METHOD").has_value()) {
    setting.proxy = firstSet(env, "HTTP_PROXY", "http_proxy");
  }
  if (!setting.proxy.empty()) setting.no_proxy = firstSet(env, "NO_PROXY", "no_proxy");
  return setting;
}

std::string RedactProxy(std::string_view proxy) {
  auto password = proxyPassword(proxy);
  std::string out(proxy);
  if (password) out.replace(password->first, password->second - password->first, kProxyRedacted);
  return out;
}

std::string ScrubProxy(std::string message, std::string_view proxy) {
  if (auto password = proxyPassword(proxy)) {
    replaceAll(message, proxy, RedactProxy(proxy));
    replaceAll(message, proxy.substr(password->first, password->second - password->first),
               kProxyRedacted);
  }
  // curl reads the setting with its own URL parser, which may find user information elsewhere
  // in a malformed text ("s:/u:pw@h://:@x"): whatever password it sees goes too.
  if (auto url = ParseURL(proxy); url && url->password && !url->password->empty()) {
    replaceAll(message, fmt::format(":{}@", *url->password), fmt::format(":{}@", kProxyRedacted));
  }
  return message;
}

ProxySetting ProxyFor(std::string_view scheme, std::string_view host, const EnvLookup& env) {
  if (IsLoopbackHost(host)) return ProxySetting();
  return ProxyFromEnvironment(scheme, env);
}

}  // namespace tarn::http
