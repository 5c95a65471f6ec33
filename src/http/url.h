#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "http/transport.h"

namespace tarn::http {

// An absolute URL split into its parts. Parts hold the text as written (percent-encoding kept),
// except the scheme, which is lower case.
struct URL {
  std::string scheme;
  std::optional<std::string> user;
  std::optional<std::string> password;
  // Host name or address without port; an IPv6 literal without brackets, with its zone after
  // "%" (fe80::1%eth0).
  std::string hostname;
  std::string port;      // the explicit port, "" when the URL names none
  std::string path;      // "/" when the URL has none
  std::string query;     // without "?"; "" when none
  std::string fragment;  // without "#"; "" when none

  // hostname[:port], an IPv6 literal in brackets: what goes between "//" and the path.
  std::string Host() const;
  // The whole URL written back out.
  std::string String() const;
};

// Parses an absolute URL ("scheme://host[:port][/path][?query][#fragment]") with curl's URL
// parser; "parse %q: <reason>" when the text is not one or has no host. Loads libcurl.
Result<URL> ParseURL(std::string_view text);

// The host in square brackets when it is an IPv6 literal (any host containing ":"), otherwise
// as it is.
std::string BracketHost(std::string_view host);

// host:port, with an IPv6 literal host in square brackets.
std::string JoinHostPort(std::string_view host, std::string_view port);

// The text of a URL or host address (with or without a scheme) with the password of its
// "user:password@" part replaced by "xxxxx"; everything else stays as written. Every text that
// may carry a password goes through this before it reaches a message or the terminal.
std::string RedactURL(std::string_view text);

// The URL's explicit port (0 when it is not a number), else 443 for https and 80 for any other
// scheme; 0 when the text is not a URL.
int currentPort(const std::string& url);

// The base URL to store in a profile: scheme://host, with ":port" unless it is the scheme's
// default (443 for https, 80 otherwise). An empty scheme counts as http; IPv6 literals are
// bracketed.
std::string hostURL(const std::string& scheme, const std::string& host_name, int port);

// A copy of the request (same context and body) aimed at the same host on another port, with
// any explicit Host header dropped so that it follows the new URL.
Result<Request> withPort(const Request& request, int port);

// Percent-encodes a text for use as one path segment: everything but letters, digits, "-._~"
// and ":@&=+$" is escaped ("/" becomes "%2F", a blank "%20").
std::string PathEscape(std::string_view text);
// Percent-encodes a text for use as a query key or value: everything but letters, digits and
// "-._~" is escaped, and a blank becomes "+".
std::string QueryEscape(std::string_view text);

// Query parameters: each key with its values in order.
using Values = std::map<std::string, std::vector<std::string>>;
// "a=1&a=2&b=x+y": keys in sorted order, each key and value query-escaped.
std::string EncodeQuery(const Values& values);

}  // namespace tarn::http
