#include "http/curl_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include "http/curl_api.h"
#include "tests/support/fake_server.h"

namespace tarn::http {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeServer;

std::unique_ptr<FakeServer> start(bool tls = false) {
  auto server = FakeServer::Start("127.0.0.1", 0, tls);
  EXPECT_TRUE(server) << server.error().message();
  return server ? std::move(*server) : nullptr;
}

// A port on which nothing listens: bound once, then released.
int closedPort() {
  auto server = FakeServer::Start("127.0.0.1", 0);
  int port = (*server)->port();
  (*server)->Stop();
  return port;
}

Request get(const std::string& url) {
  Request r;
  r.url = url;
  return r;
}

TEST(CurlTransport, ReturnsStatusHeadersAndBodyOfAnErrorStatus) {
  auto server = start();
  server->Handle("GET", "/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_header("X-Trace", "abc");
    res.set_content("nope", "text/plain");
  });
  auto res = New(false, {})->Do(get(server->URL() + "/missing"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->status_code, 404);
  EXPECT_EQ(res->status, "404 Not Found");
  EXPECT_EQ(res->headers.Get("x-trace"), "abc");
  EXPECT_EQ(res->headers.Get("Content-Type"), "text/plain");
  EXPECT_EQ(res->body, "nope");
}

TEST(CurlTransport, SendsMethodHeadersAndBodyAsGiven) {
  auto server = start();
  server->Handle("*", "/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.body, "text/plain");
  });
  Request post = get(server->URL() + "/echo?x=1");
  post.method = "POST";
  post.body = R"({"a":1})";
  post.headers.Set("Content-Type", "application/json");
  post.headers.Set("Authorization", "tok");
  auto res = New(false, {})->Do(post);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->body, R"(POST {"a":1})");

  Request patch = get(server->URL() + "/echo");
  patch.method = "PATCH";
  patch.body = "raw";
  res = New(false, {})->Do(patch);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->body, "PATCH raw");

  auto seen = server->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/echo?x=1");
  auto header = [&](size_t i, const std::string& name) {
    auto it = seen[i].headers.find(name);
    return it == seen[i].headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header(0, "Content-Type"), "application/json");
  EXPECT_EQ(header(0, "Authorization"), "tok");
  // Nothing the caller did not ask for: no form content type, no default Accept.
  EXPECT_EQ(header(1, "Content-Type"), "<none>");
  EXPECT_EQ(header(1, "Accept"), "<none>");
  EXPECT_EQ(header(1, "Content-Length"), "3");
}

TEST(CurlTransport, FollowsRedirects) {
  auto server = start();
  server->Handle("GET", "/old",
                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  server->Handle("GET", "/new", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("here", "text/plain");
  });
  auto res = New(false, {})->Do(get(server->URL() + "/old"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->status, "200 OK");
  EXPECT_EQ(res->body, "here");
}

TEST(CurlTransport, RedirectIsReturnedAsItIsWhenNotFollowed) {
  auto server = start();
  auto elsewhere = start();
  for (int status : {301, 307, 308}) {
    server->Handle("POST", "/login", [&, status](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(elsewhere->URL() + "/steal", status);
    });
    Request post = get(server->URL() + "/login");
    post.method = "POST";
    post.body = R"({"password":"pw"})";
    post.follow_redirects = false;
    auto res = New(false, {})->Do(post);
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status_code, status);
    EXPECT_EQ(res->headers.Get("Location"), elsewhere->URL() + "/steal");
  }
  EXPECT_TRUE(elsewhere->Requests().empty());
}

// Streams size bytes of "x" in chunks, without holding them.
void serveBytes(FakeServer& server, const std::string& path, size_t size) {
  server.Handle("GET", path, [size](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        size, "application/json", [size](size_t offset, size_t, httplib::DataSink& sink) {
          static const std::string chunk(1 << 16, 'x');
          return sink.write(chunk.data(), std::min(chunk.size(), size - offset));
        });
  });
}

TEST(CurlTransport, BodyBeyondTheMaximumFailsTheRequest) {
  auto server = start();
  serveBytes(*server, "/most", kMaxResponseBody);
  serveBytes(*server, "/more", kMaxResponseBody + 1);
  auto most = New(false, {})->Do(get(server->URL() + "/most"));
  ASSERT_TRUE(most) << most.error().message();
  EXPECT_EQ(most->body.size(), kMaxResponseBody);

  auto more = New(false, {})->Do(get(server->URL() + "/more"));
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().message(),
            "Get \"" + server->URL() + "/more\": response body larger than 64 MiB");
  // A body_limit keeps its first bytes instead.
  Request limited = get(server->URL() + "/more");
  limited.body_limit = 5;
  auto cut = New(false, {})->Do(limited);
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(cut->body, "xxxxx");
}

TEST(CurlTransport, BodyLimitKeepsTheFirstBytesWithoutAnError) {
  auto server = start();
  const std::string big(1 << 20, 'x');
  server->Handle("GET", "/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("0123456789" + big, "application/octet-stream");
  });
  struct Case {
    std::optional<size_t> limit;
    size_t expected_size;
  };
  for (const Case& c : {Case{std::nullopt, 10 + big.size()}, Case{4, 4}, Case{10, 10},
                        Case{10 + big.size(), 10 + big.size()}, Case{0, 0}}) {
    Request r = get(server->URL() + "/big");
    r.body_limit = c.limit;
    auto res = New(false, {})->Do(r);
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status_code, 200);
    EXPECT_EQ(res->body.size(), c.expected_size) << "limit " << c.limit.value_or(-1);
    EXPECT_EQ(res->body.substr(0, 4), std::string("0123").substr(0, c.expected_size));
  }
  // The cut transfer leaves the thread's handle fit for the next request.
  auto after = New(false, {})->Do(get(server->URL() + "/big"));
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->body.size(), 10 + big.size());
}

TEST(CurlTransport, ConnectionErrorNamesMethodAndUrlButNoSecrets) {
  std::string url = "http://user:secret@127.0.0.1:" + std::to_string(closedPort()) + "/x";
  Request r = get(url);
  r.method = "DELETE";
  r.headers.Set("Authorization", "Bearer sekrit-token");
  auto res = New(false, {})->Do(r);
  ASSERT_FALSE(res);
  const std::string& msg = res.error().message();
  std::string want_prefix = "Delete \"http://user:xxxxx@127.0.0.1:";
  EXPECT_EQ(msg.substr(0, want_prefix.size()), want_prefix) << msg;
  EXPECT_EQ(msg.find("secret"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("sekrit"), std::string::npos) << msg;
}

TEST(CurlTransport, RejectsHeaderValuesThatWouldSplitTheRequest) {
  auto server = start();
  Request r = get(server->URL() + "/");
  r.headers.Set("Authorization", "tok\r\nX-Injected: 1");
  auto res = New(false, {})->Do(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message().find("tok"), std::string::npos) << res.error().message();
  EXPECT_TRUE(server->Requests().empty());
}

// A handler that holds the response until the test lets it go (or 5 s pass).
struct Stall {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  FakeServer::Handler handler() {
    return [f = released](const httplib::Request&, httplib::Response& res) {
      f.wait_for(5s);
      res.set_content("late", "text/plain");
    };
  }
  ~Stall() { release.set_value(); }
};

TEST(CurlTransport, ContextDeadlineEndsTheExchange) {
  auto server = start();
  Stall stall;
  server->Handle("GET", "/slow", stall.handler());
  Request r = get(server->URL() + "/slow");
  r.context = Context::Background().WithTimeout(200ms);
  auto res = New(false, {})->Do(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "Get \"" + server->URL() + "/slow\": context deadline exceeded");
}

TEST(CurlTransport, CancellationEndsTheExchange) {
  auto server = start();
  Stall stall;
  server->Handle("GET", "/slow", stall.handler());
  Request r = get(server->URL() + "/slow");
  r.context = Context::Background().WithCancel();
  std::thread canceller([ctx = r.context] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto res = New(false, {})->Do(r);
  canceller.join();
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "Get \"" + server->URL() + "/slow\": context canceled");
}

TEST(CurlTransport, EndedContextFailsWithoutSending) {
  auto server = start();
  Request r = get(server->URL() + "/");
  r.context = Context::Background().WithTimeout(0ms);
  auto res = New(false, {})->Do(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "Get \"" + server->URL() + "/\": context deadline exceeded");
  EXPECT_EQ(server->ConnectionsAccepted(), 0u);
}

TEST(CurlTransport, ReusesOneConnectionAcrossRequestsAndClients) {
  auto server = start();
  server->Handle("GET", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  for (int i = 0; i < 10; ++i) {
    auto res = New(false, {})->Do(get(server->URL() + "/"));
    ASSERT_TRUE(res) << res.error().message();
  }
  EXPECT_EQ(server->ConnectionsAccepted(), 1u);
  // Separate insecure clients share their own kept-alive connection.
  for (int i = 0; i < 5; ++i) {
    auto res = New(true, {})->Do(get(server->URL() + "/"));
    ASSERT_TRUE(res) << res.error().message();
  }
  EXPECT_EQ(server->ConnectionsAccepted(), 2u);
}

TEST(CurlTransport, InsecureClientSkipsVerificationForItselfOnly) {
  auto server = start(/*tls=*/true);
  server->Handle("GET", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("tls", "text/plain");
  });
  auto strict = New(false, {})->Do(get(server->URL() + "/"));
  ASSERT_FALSE(strict);
  EXPECT_NE(strict.error().message().find("certificate"), std::string::npos)
      << strict.error().message();

  auto lax = New(true, {})->Do(get(server->URL() + "/"));
  ASSERT_TRUE(lax) << lax.error().message();
  EXPECT_EQ(lax->body, "tls");

  // The insecure client's open connection must not serve the verifying client.
  EXPECT_FALSE(New(false, {})->Do(get(server->URL() + "/")));
  EXPECT_NE(New(true, {}).get(), New(true, {}).get());
}

TEST(CurlTransport, ProxyFromEnvironmentSkipsLoopback) {
  auto proxy = start();
  auto server = start();
  server->Handle("GET", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  std::map<std::string, std::string> vars = {{"NO_PROXY", ""}, {"no_proxy", ""}};
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"}) {
    vars[name] = proxy->URL();
  }
  EnvLookup env = [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };

  auto res = New(false, env)->Do(get(server->URL() + "/"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->body, "direct");
  auto port = std::to_string(server->port());
  res = New(false, env)->Do(get("http://localhost:" + port + "/"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_TRUE(proxy->Requests().empty());

  // Any other host goes through the proxy (which answers 404 here).
  res = New(false, env)->Do(get("http://device.invalid/x"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->status_code, 404);
  auto seen = proxy->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "http://device.invalid/x");

  // Each client reads its own environment, though clients share the thread's connections.
  auto other_proxy = start();
  EnvLookup other_env = [url = other_proxy->URL()](const char* name) {
    return std::string_view(name) == "HTTP_PROXY" ? std::optional<std::string>(url) : std::nullopt;
  };
  res = New(false, other_env)->Do(get("http://device.invalid/y"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(proxy->Requests().size(), 1u);
  ASSERT_EQ(other_proxy->Requests().size(), 1u);
  EXPECT_EQ(other_proxy->Requests()[0].target, "http://device.invalid/y");
}

TEST(CurlApi, LoadFailureNamesTheLibrary) {
  auto api = LoadCurlApi("libcurl-missing.so.4");
  ASSERT_FALSE(api);
  EXPECT_EQ(api.error().message().rfind("loading libcurl: ", 0), 0u) << api.error().message();
}

}  // namespace
}  // namespace tarn::http
