// 200 sequential GETs against an in-process server: tarn's transport (fresh Request each time,
// the shared default client) against bare libcurl with one easy handle reused. Reports the
// TCP connections the server accepted per run; the transport should need one, like bare curl.
#include <benchmark/benchmark.h>

#include "http/curl_api.h"
#include "http/transport.h"
#include "tests/support/fake_server.h"

namespace {

// Each benchmark iteration sends this many requests, so the reported iteration time covers 200
// round trips.
constexpr int kRequests = 200;

// Port 0 lets the system choose a free port; the result is null when the server cannot start.
std::unique_ptr<tarn::testsupport::FakeServer> startServer() {
  auto server = tarn::testsupport::FakeServer::Start("127.0.0.1", 0);
  if (!server) return nullptr;
  (*server)->Handle("GET", "/v1/ping", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":{"ok":true}})", "application/json");
  });
  return std::move(*server);
}

// A new server is started on each call of the function, so the connection count covers only that
// run.
void BM_TarnTransport(benchmark::State& state) {
  auto server = startServer();
  if (!server) return state.SkipWithError("cannot start server");
  std::string url = server->URL() + "/v1/ping";
  // The client is created once, outside the loop, so its connections can carry over from one
  // request to the next.
  auto client = tarn::http::New(false, {});
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      tarn::http::Request request;
      request.url = url;
      auto res = client->Do(request);
      // Returning right after SkipWithError ends the run at the first failed request.
      if (!res || res->status_code != 200) return state.SkipWithError("request failed");
      benchmark::DoNotOptimize(res->body.data());
    }
  }
  // Counts every connection accepted across all iterations; if reuse works across the run, this is
  // 1.
  state.counters["connections"] = static_cast<double>(server->ConnectionsAccepted());
  // kIsRate divides the request count by the elapsed time and kInvert flips it to time per
  // request. For example, 10 iterations in 0.5 s give 2000 requests, a rate of 4000/s, and 250 µs
  // per request.
  state.counters["per_request_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TarnTransport)->Unit(benchmark::kMillisecond);

// Appends one filler byte per received byte and returns the full count, because returning less
// makes libcurl abort the transfer with a write error.
size_t discard(char*, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(size * count, 'x');
  return size * count;
}

void BM_BareCurl(benchmark::State& state) {
  auto server = startServer();
  auto api = tarn::http::Curl();
  if (!server || !api) return state.SkipWithError("cannot start server or load libcurl");
  const auto& curl = **api;
  std::string url = server->URL() + "/v1/ping";
  // One easy handle serves every request, so libcurl can keep the connection open between
  // transfers.
  CURL* h = curl.easy_init();
  std::string body;
  curl.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      // Clearing the buffer keeps it from growing across requests.
      body.clear();
      if (curl.easy_perform(h) != CURLE_OK) return state.SkipWithError("request failed");
    }
  }
  curl.easy_cleanup(h);
  state.counters["connections"] = static_cast<double>(server->ConnectionsAccepted());
  state.counters["per_request_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
