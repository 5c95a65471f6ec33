#include "http/curl_transport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

#include "core/strings.h"
#include "http/curl_api.h"
#include "http/proxy.h"
#include "http/status_text.h"
#include "http/url.h"

namespace tarn::http {

namespace {

constexpr long kConnectTimeoutMs = 30'000;
constexpr long kMaxRedirects = 10;

// The thread's reusable curl handles, one per TLS verification setting. A handle keeps its
// connection cache across curl_easy_reset, so every request of this thread to a host reuses
// the connection the previous one left open.
struct ThreadHandles {
  const CurlApi* api = nullptr;
  CURL* handle[2] = {nullptr, nullptr};
  bool busy[2] = {false, false};
  ~ThreadHandles() {
    for (CURL* h : handle) {
      if (h != nullptr) api->easy_cleanup(h);
    }
  }
};

ThreadHandles& thread_handles() {
  thread_local ThreadHandles handles;
  return handles;
}

// Borrows the thread's handle for one request (or a fresh one when a request is already in
// flight on this thread) and gives it back reset.
class HandleLease {
 public:
  HandleLease(const CurlApi& api, bool insecure) : api_(api), slot_(insecure ? 1 : 0) {
    ThreadHandles& t = thread_handles();
    t.api = &api;
    if (!t.busy[slot_]) {
      if (t.handle[slot_] == nullptr) t.handle[slot_] = api.easy_init();
      if (t.handle[slot_] != nullptr) {
        t.busy[slot_] = true;
        handle_ = t.handle[slot_];
        pooled_ = true;
        return;
      }
    }
    handle_ = api.easy_init();
  }
  ~HandleLease() {
    if (handle_ == nullptr) return;
    if (pooled_) {
      api_.easy_reset(handle_);
      thread_handles().busy[slot_] = false;
    } else {
      api_.easy_cleanup(handle_);
    }
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const { return handle_; }

 private:
  const CurlApi& api_;
  int slot_;
  CURL* handle_ = nullptr;
  bool pooled_ = false;
};

struct SlistDeleter {
  const CurlApi* api;
  void operator()(curl_slist* list) const { api->slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks collect during one exchange.
struct Exchange {
  const Context* context;
  std::string reason;
  int line_code = 0;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  std::optional<size_t> body_limit;
  bool body_cut = false;   // the limit was reached and the transfer stopped on purpose
  bool too_large = false;  // the body went past kMaxResponseBody
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t n = size * count;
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

std::string_view trim_line(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Called once per header line of every response on the way (redirects, 1xx, proxy CONNECT);
// a status line starts a new response, so only the final response's fields remain.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    ex->fields.clear();
    ex->reason.clear();
    ex->line_code = 0;
    auto rest = line.substr(std::min(line.find(' '), line.size()));
    rest = trim_line(rest);
    auto digits_end = std::min(rest.find(' '), rest.size());
    std::from_chars(rest.data(), rest.data() + digits_end, ex->line_code);
    ex->reason = std::string(trim_line(rest.substr(digits_end)));
    return size * count;
  }
  if (trim_line(line).empty()) return size * count;
  if ((line.front() == ' ' || line.front() == '\t') && !ex->fields.empty()) {
    // A folded continuation line belongs to the previous field.
    ex->fields.back().second += " " + std::string(trim_line(line));
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  ex->fields.emplace_back(trim_line(line.substr(0, colon)), trim_line(line.substr(colon + 1)));
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<Exchange*>(user)->context->Done() ? 1 : 0;
}

// "Get", "Post", "Patch": how the method leads an error message.
std::string op_name(std::string_view method) {
  if (method.empty()) return "Get";
  return std::string(1, method[0]) + ToLower(method.substr(1));
}

// The URL with any password in it replaced, for error messages.
std::string redact(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  auto auth_begin = scheme_end + 3;
  auto auth_end = std::min(url.find_first_of("/?#", auth_begin), url.size());
  auto at = url.substr(0, auth_end).rfind('@');
  if (at == std::string_view::npos || at < auth_begin) return std::string(url);
  auto colon = url.substr(0, at).find(':', auth_begin);
  if (colon == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "xxxxx" + std::string(url.substr(at));
}

bool valid_token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return c > 0x20 && c < 0x7f &&
           std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
  });
}

bool valid_value(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool has_header(const Request& r, std::string_view name) {
  return r.headers.Find(name).has_value();
}

Result<Slist> build_headers(const CurlApi& api, const Request& request, bool sends_body) {
  Slist list(nullptr, SlistDeleter{&api});
  auto append = [&](const std::string& line) {
    curl_slist* next = api.slist_append(list.get(), line.c_str());
    if (next == nullptr) return false;
    list.release();
    list.reset(next);
    return true;
  };
  for (const auto& [name, value] : request.headers.fields()) {
    // The value is never quoted back: it may be a credential.
    if (!valid_token(name)) return Fail(Error::Format("invalid header field name {}", Quote(name)));
    if (!valid_value(value)) {
      return Fail(Error::Format("invalid header field value for {}", Quote(name)));
    }
    // curl drops "Name:" with an empty value; "Name;" sends it empty.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return Fail("out of memory");
  }
  // Send only what the caller asked for: no default Accept, no Expect: 100-continue pause,
  // and no form content type curl would otherwise add to a body.
  if (!has_header(request, "Accept") && !append("Accept:")) return Fail("out of memory");
  if (!has_header(request, "Expect") && !append("Expect:")) return Fail("out of memory");
  if (sends_body && !has_header(request, "Content-Type") && !append("Content-Type:")) {
    return Fail("out of memory");
  }
  return list;
}

}  // namespace

Result<Response> CurlTransport::RoundTrip(const Request& request) {
  const std::string& method = request.method.empty() ? std::string("GET") : request.method;
  auto fail = [&](Error inner) {
    return Fail(
        Error::Wrapf(std::move(inner), "{} {}: {}", op_name(method), Quote(redact(request.url))));
  };
  const Context& ctx = request.context;
  if (ctx.Done()) return fail(ctx.Err());
  if (!valid_token(method)) return fail(Error::Format("invalid method {}", Quote(method)));

  auto loaded = Curl();
  if (!loaded) return fail(loaded.error());
  const CurlApi& api = **loaded;

  // The URL is parsed only when a proxy is configured for its scheme, to learn whether the
  // host is loopback; otherwise curl's own parsing (and its error) is enough.
  ProxySetting proxy = ProxyFromEnvironment(request.url.substr(0, request.url.find("://")));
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
  auto headers = build_headers(api, request, sends_body);
  if (!headers) return fail(headers.error());

  char error_text[CURL_ERROR_SIZE] = {0};
  Exchange ex{&ctx, {}, 0, {}, {}, request.body_limit};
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
  set(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(h, CURLOPT_XFERINFODATA, &ex);
  set(h, CURLOPT_HEADERFUNCTION, &on_header);
  set(h, CURLOPT_HEADERDATA, &ex);
  set(h, CURLOPT_WRITEFUNCTION, &on_body);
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
    return fail(Error(error_text[0] != '\0' ? error_text : api.easy_strerror(rc)));
  }

  long code = 0;
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  Response response;
  response.status_code = static_cast<int>(code);
  response.status =
      StatusLine(response.status_code, ex.line_code == code ? ex.reason : std::string());
  for (auto& [name, value] : ex.fields) response.headers.Add(name, std::move(value));
  response.body = std::move(ex.body);
  return response;
}

ClientPtr New(bool insecure) {
  if (insecure) {
    return std::make_shared<const Client>(Client{std::make_shared<CurlTransport>(true)});
  }
  // Created on first use; nothing here touches libcurl until a request is sent.
  static const ClientPtr shared =
      std::make_shared<const Client>(Client{std::make_shared<CurlTransport>(false)});
  return shared;
}

}  // namespace tarn::http
