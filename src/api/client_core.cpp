/*
 * Builds and sends the typed clients' HTTP requests. OperationURL checks the server address's
 * scheme and host, merges its path with the operation path and normalizes the dot segments through
 * removeDotSegments. NewRequest packs method, URL and body. SendRequest runs the client's and the
 * call's editors over that request before handing it to the doer. HasJSONContentType decides
 * whether a response body gets decoded.
 */
#include "api/client_core.h"

#include "core/strings.h"
#include "http/url.h"

namespace tarn::api {

namespace {

bool isSchemeChar(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  // Walks the input one "/"-led segment at a time, keeping views into in; e.g. "/a/b/../c/." gives
  // "/a/c/": ".." drops "b" and the final "." leaves a trailing slash.
  std::vector<std::string_view> out;
  bool trailing_slash = false;
  size_t i = 0;
  while (i < in.size()) {
    size_t next = in.find('/', i + 1);
    if (next == std::string_view::npos) next = in.size();
    std::string_view segment = in.substr(i + 1, next - i - 1);  // without its leading "/"
    bool last = next == in.size();
    if (segment == ".") {
      trailing_slash = last;
    } else if (segment == "..") {
      if (!out.empty()) out.pop_back();
      trailing_slash = last;
    } else {
      out.push_back(segment);
      trailing_slash = false;
    }
    i = next;
  }
  std::string path;
  for (auto segment : out) {
    path.push_back('/');
    path.append(segment);
  }
  // An empty result, e.g. from "/..", still yields the root "/".
  if (trailing_slash || path.empty()) path.push_back('/');
  return path;
}

}  // namespace

std::string NormalizeServer(std::string server) {
  if (!server.ends_with('/')) server.push_back('/');
  return server;
}

Result<std::string> OperationURL(std::string_view server, std::string_view operation_path,
                                 std::string_view query) {
  auto bad = [&](std::string_view why) {
    // Each error names the address as http::RedactURL gives it, followed by the reason.
    return Fail(Error::Format("parse {}: {}", Quote(http::RedactURL(server)), why));
  };
  for (unsigned char c : server) {
    // Bytes below 0x20 and DEL reject the address before any parsing.
    if (c < 0x20 || c == 0x7f) return bad("invalid control character in URL");
  }
  size_t colon = server.find(':');
  // A colon at index 0 leaves an empty scheme and is rejected like no colon; e.g. "localhost:8080"
  // passes here with scheme "localhost" but then fails the "//" check.
  if (colon == std::string_view::npos || colon == 0) return bad("missing protocol scheme");
  for (size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(server[i], i == 0)) return bad("missing protocol scheme");
  }
  std::string_view rest = server.substr(colon + 1);
  if (!rest.starts_with("//")) return bad("missing host");
  rest.remove_prefix(2);
  // With no "/", "?" or "#", substr keeps the whole rest as authority and authority_end stays
  // npos, so the base path is empty.
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // The host follows the user information, if any ("user:password@", either part may be
  // empty); the last "@" ends it, since a password may hold one.
  std::string_view host = authority.substr(authority.rfind('@') + 1);
  if (host.empty() || host.starts_with(':')) return bad("missing host");
  if (authority.find(' ') != std::string_view::npos)
    return bad("invalid character \" \" in host name");
  std::string_view path;
  if (authority_end != std::string_view::npos) {
    path = rest.substr(authority_end);
    path = path.substr(0, path.find_first_of("?#"));
  }
  // Merge: the base path up to and including its last "/", then the operation path without its
  // leading "/" (it is resolved as "./...").
  size_t last_slash = path.rfind('/');
  // E.g. server path "/api/v1" keeps "/api/", so operation "/devices" gives "/api/devices", while
  // "/api/v1/" gives "/api/v1/devices"; no path at all starts from "/".
  std::string merged = last_slash == std::string_view::npos
                           ? std::string(1, '/')
                           : std::string(path.substr(0, last_slash + 1));
  std::string_view relative = operation_path;
  if (relative.starts_with('/')) relative.remove_prefix(1);
  merged.append(relative);

  // colon + 3 keeps the scheme, ":" and "//" as given; the server's path, query and fragment are
  // replaced by the normalized merge.
  std::string url(server.substr(0, colon + 3));
  url.append(authority);
  url += removeDotSegments(merged);
  if (!query.empty()) {
    url.push_back('?');
    url.append(query);
  }
  return url;
}

http::Request NewRequest(std::string method, std::string url, std::optional<std::string> body,
                         std::string_view content_type) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  // A body with no content_type still gets the header, with an empty value.
  if (request.body) request.headers.Set("Content-Type", std::string(content_type));
  return request;
}

Result<http::Response> SendRequest(const HttpRequestDoer& doer,
                                   const std::vector<RequestEditorFn>& client_editors,
                                   const std::vector<RequestEditorFn>& call_editors,
                                   const http::Context& context, Result<http::Request> request) {
  // A request that failed to build is returned as the error before any editor runs.
  if (!request) return Fail(request.error());
  request->context = context;
  // Client editors run first, so a call's editor sees what they set and can overwrite it.
  for (const auto* editors : {&client_editors, &call_editors}) {
    for (const auto& edit : *editors) {
      if (auto r = edit(context, *request); !r) return Fail(r.error());
    }
  }
  // The doer is checked only after the editors, so an editor's error takes precedence over a
  // missing client.
  if (!doer) return Fail("no HTTP client");
  return doer->RoundTrip(*request);
}

bool HasJSONContentType(const http::Response& response) {
  // "json" may appear anywhere in the value, so "application/problem+json" counts too.
  return response.headers.Get("Content-Type").find("json") != std::string::npos;
}

}  // namespace tarn::api
