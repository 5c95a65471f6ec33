#include "http/proxy.h"

#include <arpa/inet.h>

#include <cstring>

#include "core/strings.h"

namespace tarn::http {

namespace {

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

ProxySetting ProxyFor(std::string_view scheme, std::string_view host, const EnvLookup& env) {
  if (IsLoopbackHost(host)) return ProxySetting();
  return ProxyFromEnvironment(scheme, env);
}

}  // namespace tarn::http
