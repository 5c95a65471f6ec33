/*
 * Splits absolute URLs into their parts with libcurl's URL parser, writes them back out, and
 * builds, escapes and redacts URL pieces. ParseURL rejects texts that curl would misread before it
 * hands the rest to curl, then copies each part out of the curl handle. currentPort and withPort
 * build on ParseURL, while BracketHost, JoinHostPort, hostURL and the escapers only work on
 * strings. RedactURL scans the raw text without parsing it, so it also handles texts that do not
 * parse.
 */
#include "http/url.h"

#include <charconv>
#include <memory>

#include "core/strings.h"
#include "http/curl_api.h"

namespace tarn::http {

namespace {

// Indexed by one nibble (0 to 15): "/" is byte 47, so c >> 4 gives 2 and c & 15 gives 15, and the
// result is "%2F".
constexpr char kHex[] = "0123456789ABCDEF";

// Letters, digits and "-._~", which neither escaper ever encodes; the range checks give the same
// answer under any locale.
bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// keep decides which bytes pass through unchanged, a blank becomes "+" only when space_as_plus is
// set, and every other byte becomes "%XX". Reading bytes as unsigned char keeps c >> 4 within 8 to
// 15 for bytes above 127, so each byte of a multi-byte character is escaped on its own.
template <typename Keep>
std::string escape(std::string_view text, Keep keep, bool space_as_plus) {
  std::string out;
  // One output byte per input byte at the least; each escaped byte grows to three.
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && space_as_plus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// One part of a parsed CURLU handle, or nullopt when the URL lacks it.
std::optional<std::string> getPart(const CurlApi& curl, CURLU* u, CURLUPart part) {
  char* value = nullptr;
  // A failed lookup and a null value both count as "part absent".
  if (curl.url_get(u, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  // The string was allocated by curl, so it is copied first and then freed through curl's own
  // free.
  curl.free(value);
  return text;
}

// Gives "user:password@", "user@", or "" when there is no user; a password without a user is not
// written.
std::string authorityPrefix(const URL& u) {
  if (!u.user) return "";
  std::string out = *u.user;
  if (u.password) out += ":" + *u.password;
  return out + "@";
}

}  // namespace

// For example, hostname "fe80::1%eth0" with port "8080" gives "[fe80::1%25eth0]:8080". Only hosts
// that contain ":" get the "25", so a "%" in any other host stays as it is.
std::string URL::Host() const {
  // A zone inside a URL is written percent-encoded (fe80::1%25eth0).
  std::string host = hostname;
  if (host.find(':') != std::string::npos) {
    if (auto pct = host.find('%'); pct != std::string::npos) host.insert(pct + 1, "25");
  }
  host = BracketHost(host);
  return port.empty() ? host : host + ":" + port;
}

// Query and fragment get their separator only when they are non-empty, so "x?" comes back out as
// "x".
std::string URL::String() const {
  std::string out = scheme + "://" + authorityPrefix(*this) + Host() + path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

Result<URL> ParseURL(std::string_view text) {
  auto fail = [&](std::string_view reason) {
    return Fail(Error::Format("parse {}: {}", Quote(text), reason));
  };
  // Loads libcurl; a load failure is passed back as it is, without the "parse" prefix.
  auto curl = Curl();
  if (!curl) return Fail(curl.error());
  const CurlApi& api = **curl;

  // curl takes the text as a C string and would silently drop everything after a NUL byte.
  if (text.find('\0') != std::string_view::npos) return fail("contains a NUL byte");
  // curl reads "http:///x" as the host "x"; an empty authority is no host.
  if (auto sep = text.find("://"); sep != std::string_view::npos) {
    if (text.substr(sep + 3).starts_with('/')) return fail("missing host");
  }
  // The handle is released by url_cleanup on every return below.
  std::unique_ptr<CURLU, decltype(api.url_cleanup)> u(api.url(), api.url_cleanup);
  if (!u) return fail("out of memory");
  // Copied so that curl gets a NUL-terminated string.
  std::string input(text);
  // NON_SUPPORT_SCHEME accepts schemes that curl itself cannot fetch; PATH_AS_IS keeps "." and
  // ".." segments instead of resolving them.
  CURLUcode rc = api.url_set(u.get(), CURLUPART_URL, input.c_str(),
                             CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) return fail(api.url_strerror(rc));

  URL url;
  url.scheme = ToLower(getPart(api, u.get(), CURLUPART_SCHEME).value_or(""));
  url.user = getPart(api, u.get(), CURLUPART_USER);
  url.password = getPart(api, u.get(), CURLUPART_PASSWORD);
  std::string host = getPart(api, u.get(), CURLUPART_HOST).value_or("");
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (auto zone = getPart(api, u.get(), CURLUPART_ZONEID)) host += "%" + *zone;
  }
  if (host.empty()) return fail("missing host");
  url.hostname = std::move(host);
  url.port = getPart(api, u.get(), CURLUPART_PORT).value_or("");
  // "/" when the URL has no path, as URL::path promises.
  url.path = getPart(api, u.get(), CURLUPART_PATH).value_or("/");
  url.query = getPart(api, u.get(), CURLUPART_QUERY).value_or("");
  url.fragment = getPart(api, u.get(), CURLUPART_FRAGMENT).value_or("");
  return url;
}

// Expects a bare host: an already bracketed "[::1]" would be bracketed a second time.
std::string BracketHost(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return std::string(host);
  return "[" + std::string(host) + "]";
}

// The port is not checked; an empty port gives "host:".
std::string JoinHostPort(std::string_view host, std::string_view port) {
  return BracketHost(host) + ":" + std::string(port);
}

std::string RedactURL(std::string_view text) {
  size_t start = text.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  size_t end = text.find_first_of("/?#", start);
  std::string_view authority =
      text.substr(start, end == std::string_view::npos ? end : end - start);
  // The last "@" ends the user information; a password may itself hold ":" or "@".
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  size_t colon = authority.substr(0, at).find(':');
  // User information without ":" (for example "u@h") has no password, so the text is returned
  // unchanged.
  if (colon == std::string_view::npos) return std::string(text);
  std::string out(text);
  out.replace(start + colon + 1, at - colon - 1, "xxxxx");
  return out;
}

// from_chars must consume the whole port, so "80x" gives 0, and so does a number too large for
// int.
int currentPort(const std::string& url) {
  auto parsed = ParseURL(url);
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
  if (port == default_port) return scheme + "://" + BracketHost(host_name);
  return scheme + "://" + BracketHost(host_name) + ":" + std::to_string(port);
}

Result<Request> withPort(const Request& request, int port) {
  // The body lives in memory, so the copy always gets the same bytes.
  Request copy = request;
  auto parsed = ParseURL(request.url);
  if (!parsed) return Fail(parsed.error());
  // User, path, query and fragment survive because String() writes every part back out.
  parsed->port = std::to_string(port);
  copy.url = parsed->String();
  // Without this, an explicit Host header would still name the old port.
  copy.headers.Del("Host");
  return copy;
}

// "/" is escaped so that the text stays one segment; a blank becomes "%20" because space_as_plus
// is false.
std::string PathEscape(std::string_view text) {
  return escape(
      text,
      [](unsigned char c) {
        return unreserved(c) || c == ':' || c == '@' || c == '&' || c == '=' || c == '+' ||
               c == '$';
      },
      false);
}

// "a b&c" gives "a+b%26c".
std::string QueryEscape(std::string_view text) { return escape(text, unreserved, true); }

// std::map iterates its keys in sorted order. A key with an empty list writes nothing, and "&"
// goes only between pairs: {"b": ["x y"], "a": ["1", "2"]} gives "a=1&a=2&b=x+y".
std::string EncodeQuery(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    std::string k = QueryEscape(key);
    for (const auto& v : list) {
      if (!out.empty()) out += '&';
      out += k + "=" + QueryEscape(v);
    }
  }
  return out;
}

}  // namespace tarn::http
