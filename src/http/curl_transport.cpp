#include "http/curl_transport.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include "core/strings.h"
#include "http/curl_api.h"
#include "http/handle_pool.h"
#include "http/header_validation.h"
#include "http/proxy.h"
#include "http/response_head.h"
#include "http/status_text.h"
#include "http/url.h"

namespace tarn::http {

namespace {

constexpr long kConnectTimeoutMs = 30'000;
constexpr long kMaxRedirects = 10;

struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks collect during one exchange.
struct Exchange {
  const Context* context;
  ResponseHead head;
  std::string body;
  std::optional<size_t> body_limit;
  bool body_cut = false;   // the limit was reached and the transfer stopped on purpose
  bool too_large = false;  // the body went past kMaxResponseBody
};

// The body's size as its Content-Length field announces it, when it has a usable one.
std::optional<size_t> announcedLength(const ResponseHead& head) {
  for (const auto& [name, value] : head.fields) {
    if (ToLower(name) != "content-length") continue;
    size_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
  }
  return std::nullopt;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
  if (ex->body.empty()) {
    // Room for the whole announced body at once, within the limits below: growing the buffer
    // step by step copies it several times and leaves it up to twice as large as the body.
    if (auto length = announcedLength(ex->head)) {
      ex->body.reserve(
          std::min({*length, ex->body_limit.value_or(kMaxResponseBody), kMaxResponseBody}));
    }
  }
  if (ex->body_limit) {
    size_t room = *ex->body_limit - std::min(*ex->body_limit, ex->body.size());
    if (n >= room) {
      // Stop the transfer instead of reading (and dropping) the rest of a huge body; returning
      // less than n makes curl end it with CURLE_WRITE_ERROR, which RoundTrip then ignores.
      ex->body.append(data, room);
      ex->body_cut = true;
      return n == room ? n : 0;
    }
  } else if (n > kMaxResponseBody - std::min(kMaxResponseBody, ex->body.size())) {
    ex->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  ex->body.append(data, n);
  return n;
}

// Called once per header line of every response on the way (redirects, 1xx, proxy CONNECT).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->head.AddLine(std::string_view(data, size * count));
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<Exchange*>(user)->context->Done() ? 1 : 0;
}

// "Get", "Post", "Patch": how the method leads an error message.
std::string opName(std::string_view method) {
  if (method.empty()) return "Get";
  return std::string(1, method[0]) + ToLower(method.substr(1));
}

bool hasHeader(const Request& r, std::string_view name) { return r.headers.Find(name).has_value(); }

Result<Slist> buildHeaders(const CurlApi& api, const Request& request, bool sends_body) {
  Slist list(nullptr, SlistDeleter{&api});
  auto append = [&](const std::string& line) {
    curl_slist* next = api.slist_append(list.get(), line.c_str());
    if (next == nullptr) return false;
    // next is the list's head (the old head unless the list was empty): pass the ownership on
    // without freeing anything.
    static_cast<void>(list.release());
    list.reset(next);
    return true;
  };
  for (const auto& [name, value] : request.headers.Fields()) {
    // The value is never quoted back: it may be a credential.
    if (!ValidToken(name)) return Fail(Error::Format("invalid header field name {}", Quote(name)));
    if (!ValidHeaderValue(value)) {
      return Fail(Error::Format("invalid header field value for {}", Quote(name)));
    }
    // curl drops "Name:" with an empty value; "Name;" sends it empty.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return Fail("out of memory");
  }
  // Send only what the caller asked for: no default Accept, no Expect: 100-continue pause,
  // and no form content type curl would otherwise add to a body.
  if (!hasHeader(request, "Accept") && !append("Accept:")) return Fail("out of memory");
  if (!hasHeader(request, "Expect") && !append("Expect:")) return Fail("out of memory");
  if (sends_body && !hasHeader(request, "Content-Type") && !append("Content-Type:")) {
    return Fail("out of memory");
  }
  return list;
}

}  // namespace

Result<Response> CurlTransport::RoundTrip(const Request& request) {
  const std::string& method = request.method.empty() ? std::string("GET") : request.method;
  auto fail = [&](Error inner) {
    return Fail(
        Error::Wrapf(std::move(inner), "{} {}: {}", opName(method), Quote(RedactURL(request.url))));
  };
  const Context& ctx = request.context;
  if (ctx.Done()) return fail(ctx.Err());
  if (!ValidToken(method)) return fail(Error::Format("invalid method {}", Quote(method)));

  auto loaded = Curl();
  if (!loaded) return fail(loaded.error());
  const CurlApi& api = **loaded;

  // The URL is parsed only when a proxy is configured for its scheme, to learn whether the
  // host is loopback; otherwise curl's own parsing (and its error) is enough.
  ProxySetting proxy;
  if (env_) proxy = ProxyFromEnvironment(request.url.substr(0, request.url.find("://")), env_);
  if (!proxy.proxy.empty()) {
    auto target = ParseURL(request.url);
    if (!target) return fail(target.error());
    if (IsLoopbackHost(target->hostname)) proxy = ProxySetting();
  }

  HandleLease lease(api, insecure_);
  CURL* h = lease.get();
  if (h == nullptr) return fail(Error("cannot create a curl handle"));

  bool sends_body =
      request.body.has_value() || method == "POST" || method == "PUT" || method == "PATCH";
  auto headers = buildHeaders(api, request, sends_body);
  if (!headers) return fail(headers.error());

  char error_text[CURL_ERROR_SIZE] = {0};
  Exchange ex{&ctx, {}, {}, request.body_limit};
  static const std::string kEmpty;
  const std::string& body = request.body ? *request.body : kEmpty;

  auto set = api.easy_setopt;
  set(h, CURLOPT_ERRORBUFFER, error_text);
  set(h, CURLOPT_URL, request.url.c_str());
  set(h, CURLOPT_NOSIGNAL, 1L);
  set(h, CURLOPT_PROTOCOLS_STR, "http,https");
  set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  set(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  set(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(h, CURLOPT_PROXY, proxy.proxy.c_str());
  set(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  if (insecure_) {
    set(h, CURLOPT_SSL_VERIFYPEER, 0L);
    set(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (method == "HEAD") {
    set(h, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !request.body) {
    set(h, CURLOPT_HTTPGET, 1L);
  } else if (method != "POST") {
    set(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (sends_body) {
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(h, CURLOPT_POSTFIELDS, body.data());
  }
  set(h, CURLOPT_HTTPHEADER, headers->get());
  if (auto left = ctx.Remaining()) {
    // 0 would mean "no limit"; a context with time left always gets at least 1 ms.
    set(h, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(left->count())));
  }
  set(h, CURLOPT_NOPROGRESS, 0L);
  set(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  set(h, CURLOPT_XFERINFODATA, &ex);
  set(h, CURLOPT_HEADERFUNCTION, &onHeader);
  set(h, CURLOPT_HEADERDATA, &ex);
  set(h, CURLOPT_WRITEFUNCTION, &onBody);
  set(h, CURLOPT_WRITEDATA, &ex);

  CURLcode rc = api.easy_perform(h);
  if (rc == CURLE_WRITE_ERROR && ex.body_cut) rc = CURLE_OK;
  if (rc == CURLE_WRITE_ERROR && ex.too_large) {
    return fail(Error::Format("response body larger than {} MiB", kMaxResponseBody >> 20));
  }
  if (rc != CURLE_OK) {
    bool deadline_hit = rc == CURLE_OPERATION_TIMEDOUT && ctx.Remaining().has_value() &&
                        ctx.Remaining()->count() <= 5;
    if (ctx.Done() || deadline_hit) {
      Error err = ctx.Err();
      if (err.message().empty()) err = Error("context deadline exceeded");
      return fail(std::move(err));
    }
    // curl quotes a proxy setting it cannot use whole, password included.
    return fail(
        Error(ScrubProxy(error_text[0] != '\0' ? error_text : api.easy_strerror(rc), proxy.proxy)));
  }

  long code = 0;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  Response response;
  response.status_code = static_cast<int>(code);
  response.status =
      StatusLine(response.status_code, ex.head.code == code ? ex.head.reason : std::string());
  for (auto& [name, value] : ex.head.fields) response.headers.Add(name, std::move(value));
  response.body = std::move(ex.body);
  return response;
}

ClientPtr New(bool insecure, EnvLookup env) {
  // Nothing here touches libcurl until a request is sent.
  return std::make_shared<const Client>(
      Client{std::make_shared<CurlTransport>(insecure, std::move(env))});
}

}  // namespace tarn::http
