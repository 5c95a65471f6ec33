#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::http {

// What to hand curl for one request: the proxy URL ("" for a direct connection) and the hosts
// that bypass it. curl is always given both, so it never consults the environment on its own.
struct ProxySetting {
  std::string proxy;
  std::string no_proxy;
};

// Reads one variable of a run's environment; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// True for "localhost" (any case) and for addresses in 127.0.0.0/8 and ::1, also written as an
// IPv4-mapped IPv6 address. The host is a bare name or address, without brackets or port.
bool IsLoopbackHost(std::string_view host);

// The proxy the environment names for a scheme, whatever the host: HTTPS_PROXY (or
// https_proxy) for "https", HTTP_PROXY (or http_proxy) otherwise, the upper-case name first,
// and NO_PROXY (or no_proxy) as the bypass list. HTTP_PROXY is ignored when REQUEST_METHOD is
// set, since a CGI program would otherwise take it from a request's "Proxy:" header.
ProxySetting ProxyFromEnvironment(std::string_view scheme, const EnvLookup& env);

// The proxy for a request to scheme://host: ProxyFromEnvironment, except that loopback hosts
// never go through a proxy.
ProxySetting ProxyFor(std::string_view scheme, std::string_view host, const EnvLookup& env);

// The proxy setting as it may be shown: the password of its user information replaced by
// "xxxxx", as RedactURL does for a host. A proxy URL names no path, so the user information
// runs to the last "@" even past a "/" (an unescaped one in the password).
std::string RedactProxy(std::string_view proxy);

// A message (curl's error text) with every appearance of the proxy setting replaced by its
// RedactProxy form, and any other appearance of its password by "xxxxx".
std::string ScrubProxy(std::string message, std::string_view proxy);

}  // namespace tarn::http
