// The limits every exchange of the curl transport carries: a host that goes silent or trickles
// its answer is given up after the stall time while a slow but moving transfer completes, the
// total cuts any exchange, and a failure after the request went out says the answer was lost.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "http/curl_transport.h"
#include "tests/support/fake_server.h"

namespace tarn::http {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeServer;

std::unique_ptr<FakeServer> startLimitsServer() {
  auto server = FakeServer::Start("127.0.0.1", 0);
  EXPECT_TRUE(server) << server.error().message();
  return server ? std::move(*server) : nullptr;
}

// Answers only once the test ends (or 10 s pass): a host that accepted and went silent.
struct SilentHost {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  FakeServer::Handler Handler() {
    return [f = released](const httplib::Request&, httplib::Response& res) {
      f.wait_for(10s);
      res.set_content("late", "text/plain");
    };
  }
  ~SilentHost() { release.set_value(); }
};

// A body of `chunks` pieces of `piece` bytes, one every `every`.
FakeServer::Handler paced(size_t piece, size_t chunks, std::chrono::milliseconds every) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(piece * chunks, "text/plain",
                             [=](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) std::this_thread::sleep_for(every);
                               std::string part(piece, 'x');
                               return sink.write(part.data(), part.size());
                             });
  };
}

Result<Response> send(const std::string& method, const std::string& url, ExchangeLimits limits) {
  Request r;
  r.method = method;
  r.url = url;
  if (method == "POST") r.body = R"({"type":"power-on"})";
  return New(false, {}, limits)->Do(r);
}

TEST(ExchangeLimits, AStalledExchangeEndsAfterTheStallTime) {
  auto server = startLimitsServer();
  SilentHost silent;
  server->Handle("GET", "/silent", silent.Handler());
  server->Handle("POST", "/silent", silent.Handler());
  // Five bytes a second for up to 40 s.
  server->Handle("GET", "/trickle", paced(1, 200, 200ms));
  const std::string host = "127.0.0.1:" + std::to_string(server->port());
  const ExchangeLimits stall_1s{.stall = 1s};
  struct Case {
    std::string method, path, reason;
  };
  for (const Case& c : {
           Case{"GET", "/silent", "no response from " + host + " for 1s"},
           Case{"POST", "/silent", "no response from " + host + " for 1s"},
           Case{"GET", "/trickle", "answer from " + host + " stalled: under 100 bytes/s for 1s"},
       }) {
    auto res = send(c.method, server->URL() + c.path, stall_1s);
    ASSERT_FALSE(res) << c.method << " " << c.path;
    std::string op = c.method == "GET" ? "Get" : "Post";
    EXPECT_EQ(res.error().message(), op + " \"" + server->URL() + c.path + "\": " + c.reason);
    // The host had the whole request: it may have acted on it.
    EXPECT_TRUE(res.error().AnswerLost()) << c.method << " " << c.path;
  }
}

TEST(ExchangeLimits, ASlowButMovingTransferIsNotCut) {
  auto server = startLimitsServer();
  // 1,000 bytes a second for 2.5 s, well past the stall time of 1 s.
  server->Handle("GET", "/slow", paced(100, 25, 100ms));
  auto res = send("GET", server->URL() + "/slow", {.stall = 1s});
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->body, std::string(2500, 'x'));
}

TEST(ExchangeLimits, TheTotalCutsTheWholeExchange) {
  auto server = startLimitsServer();
  SilentHost silent;
  server->Handle("GET", "/silent", silent.Handler());
  // Moving, but taking 5 s in all.
  server->Handle("GET", "/long", paced(1000, 50, 100ms));
  const std::string host = "127.0.0.1:" + std::to_string(server->port());
  for (const std::string path : {"/silent", "/long"}) {
    auto res = send("GET", server->URL() + path, {.total = 500ms});
    ASSERT_FALSE(res) << path;
    EXPECT_EQ(res.error().message(), "Get \"" + server->URL() + path + "\": no answer from " +
                                         host + " within 500ms (--request-timeout)");
  }
  // A context that ends sooner still speaks for itself.
  Request r;
  r.url = server->URL() + "/silent";
  r.context = Context::Background().WithTimeout(200ms);
  auto res = New(false, {}, {.total = 5s})->Do(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(),
            "Get \"" + server->URL() + "/silent\": context deadline exceeded");
}

TEST(ExchangeLimits, OnlyAFailureAfterTheRequestWentOutLosesTheAnswer) {
  auto server = startLimitsServer();
  // Announces 100 bytes, sends 10 and hangs up.
  server->Handle("POST", "/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100, "application/json",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;
                               return sink.write("{\"data\":{}", 10);
                             });
  });
  auto cut = send("POST", server->URL() + "/cut", {});
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().AnswerLost()) << cut.error().message();
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(server->Requests()[0].body, R"({"type":"power-on"})");

  // Nothing reached a port where nobody listens.
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/cut";
  server->Stop();
  auto refused = send("POST", url, {});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().AnswerLost()) << refused.error().message();
}

}  // namespace
}  // namespace tarn::http
