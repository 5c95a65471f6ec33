#include "http/curl_transport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>

#include "core/duration.h"
#include "core/strings.h"
#include "http/certificate_check.h"
#include "http/curl_api.h"
#include "http/handle_pool.h"
#include "http/header_validation.h"
#include "http/proxy.h"
#include "http/response_head.h"
#include "http/status_text.h"
#include "http/url.h"

namespace tarn::http {

namespace {

constexpr long kMaxRedirects = 10;
// What libcurl reads from the connection at a time (its default is 16 KB): a long answer in a
// few reads rather than one a 16 KB, as the curl program itself reads.
constexpr long kReceiveBufferBytes = 100 * 1024;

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

// host[:port] of the request's URL, for the messages of a silent host; never its credentials.
std::string hostOf(const std::string& url) {
  auto parsed = ParseURL(url);
  return parsed ? parsed->Host() : RedactURL(url);
}

long msCount(std::chrono::milliseconds d) {
  return std::max<long>(1, static_cast<long>(d.count()));
}

// The failures after which the host may have acted on the request: the connection broke or went
// silent during the answer, or the exchange was ended while waiting for it.
bool failsAfterSending(CURLcode rc) {
  switch (rc) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

// Whether the whole request (head and body) had gone out when the exchange failed.
bool requestSent(const CurlApi& api, CURL* h, size_t body_size) {
  long head_bytes = 0;
  curl_off_t body_bytes = 0;
  api.easy_getinfo(h, CURLINFO_REQUEST_SIZE, &head_bytes);
  api.easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &body_bytes);
  return head_bytes > 0 && body_bytes >= static_cast<curl_off_t>(body_size);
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

  HandleLease lease(api, tls_.insecure);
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
  // A host that accepts the connection and then says nothing, or trickles its answer, is given
  // up after the stall time, while a slow but moving transfer goes on.
  set(h, CURLOPT_CONNECTTIMEOUT_MS, msCount(limits_.stall));
  set(h, CURLOPT_LOW_SPEED_LIMIT, kStallFloorBytesPerSecond);
  set(h, CURLOPT_LOW_SPEED_TIME,
      static_cast<long>(std::max<std::chrono::seconds::rep>(
          1, std::chrono::ceil<std::chrono::seconds>(limits_.stall).count())));
  set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(h, CURLOPT_PROXY, proxy.proxy.c_str());
  set(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  if (tls_.insecure) {
    set(h, CURLOPT_SSL_VERIFYPEER, 0L);
    set(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  CertificateCheck certificate;
  if (auto applied = certificate.Apply(api, h, tls_, request.url); !applied) {
    return fail(applied.error());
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
  std::optional<std::chrono::milliseconds> cap = limits_.total;
  if (auto left = ctx.Remaining()) cap = cap ? std::min(*cap, *left) : *left;
  // 0 would mean "no limit"; a cap with time left always gets at least 1 ms.
  if (cap) set(h, CURLOPT_TIMEOUT_MS, msCount(*cap));
  set(h, CURLOPT_NOPROGRESS, 0L);
  set(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  set(h, CURLOPT_XFERINFODATA, &ex);
  set(h, CURLOPT_HEADERFUNCTION, &onHeader);
  set(h, CURLOPT_HEADERDATA, &ex);
  set(h, CURLOPT_WRITEFUNCTION, &onBody);
  set(h, CURLOPT_WRITEDATA, &ex);
  set(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  const auto started = std::chrono::steady_clock::now();
  CURLcode rc = api.easy_perform(h);
  if (rc == CURLE_WRITE_ERROR && ex.body_cut) rc = CURLE_OK;
  if (rc == CURLE_WRITE_ERROR && ex.too_large) {
    return fail(Error::Format("response body larger than {} MiB", kMaxResponseBody >> 20));
  }
  if (rc != CURLE_OK) {
    auto lost = [&](Error err) {
      if (failsAfterSending(rc) && requestSent(api, h, body.size())) err.MarkAnswerLost();
      return fail(std::move(err));
    };
    bool deadline_hit = rc == CURLE_OPERATION_TIMEDOUT && ctx.Remaining().has_value() &&
                        ctx.Remaining()->count() <= 5;
    if (ctx.Done() || deadline_hit) {
      Error err = ctx.Err();
      if (err.message().empty()) err = Error("context deadline exceeded");
      return lost(std::move(err));
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      auto elapsed = std::chrono::steady_clock::now() - started;
      // The stall limits cannot fire before a whole stall time has passed, so an earlier
      // time-out is the total's (curl's clock may round it a little ahead of ours).
      if (limits_.total && (elapsed >= *limits_.total || elapsed < limits_.stall)) {
        return lost(Error::Format("no answer from {} within {} (--request-timeout)",
                                  hostOf(request.url), FormatDuration(*limits_.total)));
      }
      // Connecting took too long, or the transfer stalled.
      if (ex.head.code == 0 && ex.body.empty()) {
        return lost(Error::Format("no response from {} for {}", hostOf(request.url),
                                  FormatDuration(limits_.stall)));
      }
      return lost(Error::Format("answer from {} stalled: under {} bytes/s for {}",
                                hostOf(request.url), kStallFloorBytesPerSecond,
                                FormatDuration(limits_.stall)));
    }
    // curl quotes a proxy setting it cannot use whole, password included.
    return lost(certificate.Failure(
        rc, ScrubProxy(error_text[0] != '\0' ? error_text : api.easy_strerror(rc), proxy.proxy)));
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

ClientPtr New(bool insecure, EnvLookup env, ExchangeLimits limits) {
  return New(TLSSettings{.insecure = insecure}, std::move(env), limits);
}

ClientPtr New(TLSSettings tls, EnvLookup env, ExchangeLimits limits) {
  // Nothing here touches libcurl until a request is sent.
  return std::make_shared<const Client>(
      Client{std::make_shared<CurlTransport>(std::move(tls), std::move(env), limits)});
}

}  // namespace tarn::http
