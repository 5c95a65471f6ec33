#include "cmd/exporter/probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn::cmd::exporter {
namespace {

// A host of `devices` fans answering every request after a short pause, counting the requests
// in flight at once. The fan named in `stalls` answers only when the request's context ends.
class FanHost : public http::Transport {
 public:
  FanHost(int devices, std::string stalls = "") : devices_(devices), stalls_(std::move(stalls)) {}

  Result<http::Response> RoundTrip(const http::Request& request) override {
    int now = ++in_flight_;
    int seen = max_in_flight_.load();
    while (now > seen && !max_in_flight_.compare_exchange_weak(seen, now)) {
    }
    auto answer = respond(request);
    --in_flight_;
    return answer;
  }

  int MaxInFlight() const { return max_in_flight_.load(); }

 private:
  Result<http::Response> respond(const http::Request& request) {
    std::string path = request.url.substr(request.url.find("/v1/device_management/") + 22);
    if (!stalls_.empty() && path == "devices/" + stalls_ + "/telemetry") {
      request.context.Wait(std::chrono::seconds(30));
      return Fail(request.context.Err());
    }
    request.context.Wait(std::chrono::milliseconds(2));
    http::Response response;
    response.status_code = 200;
    response.status = "200 OK";
    response.headers.Set("Content-Type", "application/json");
    if (path.starts_with("devices?") || path == "devices") {
      std::string list;
      for (int i = 0; i < devices_; ++i) {
        if (i > 0) list += ',';
        list += R"({"id":"fan-)" + std::to_string(i) +
                R"(","kind":"fan","state":"online","relations":[],)"
                R"("capabilities":[{"name":"telemetry","schema":"fan.v1"}]})";
      }
      response.body = R"({"data":[)" + list + "]}";
    } else if (path == "telemetry/schemas/fan.v1") {
      response.body = R"({"data":{"id":"fan.v1","metrics":[{"name":"fan_rpm","kind":"gauge",)"
                      R"("unit":"rpm","description":"speed"}]}})";
    } else if (path.ends_with("/telemetry")) {
      std::string id = path.substr(8, path.size() - 8 - 10);
      response.body = R"({"data":{"device_id":")" + id +
                      R"(","schema":"fan.v1","metrics":{"fan_rpm":1000},"invalid_metrics":[],)"
                      R"("updated_at":"2026-01-01T00:00:00Z"}})";
    } else {
      response.status_code = 404;
      response.status = "404 Not Found";
      response.body = R"({"code":"NOT_FOUND","message":")" + path + R"("})";
    }
    return response;
  }

  int devices_;
  std::string stalls_;
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
};

dm::ClientWithResponses clientFor(std::shared_ptr<FanHost> host) {
  auto client = dm::NewClientWithResponses(
      "http://127.0.0.1/v1/device_management",
      {dm::WithHTTPClient(std::make_shared<const http::Client>(http::Client{std::move(host)}))});
  EXPECT_TRUE(client) << client.error().message();
  return std::move(*client);
}

// Several probes at once, each of its own host, as concurrent scrapes are: each gets all of its
// host's telemetry and never has more than its bound of requests in flight.
TEST(RunProbeTest, ConcurrentProbesStayWithinTheirBound) {
  constexpr int kProbes = 3;
  constexpr int kDevices = 24;
  std::vector<std::shared_ptr<FanHost>> hosts;
  std::vector<dm::ClientWithResponses> clients;
  for (int i = 0; i < kProbes; ++i) {
    hosts.push_back(std::make_shared<FanHost>(kDevices));
    clients.push_back(clientFor(hosts.back()));
  }
  std::vector<ProbeData> results(kProbes);
  std::vector<std::thread> threads;
  for (int i = 0; i < kProbes; ++i) {
    threads.emplace_back(
        [&, i] { results[i] = RunProbe(clients[i], http::Context::Background(), 4); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kProbes; ++i) {
    ASSERT_TRUE(results[i].devices) << results[i].devices.error().message();
    EXPECT_EQ(results[i].devices->size(), size_t{kDevices});
    ASSERT_EQ(results[i].telemetry.size(), size_t{kDevices});
    for (const auto& reading : results[i].telemetry) {
      ASSERT_TRUE(reading) << reading.error().message();
      EXPECT_FLOAT_EQ(reading->Metrics->at("fan_rpm"), 1000);
    }
    EXPECT_TRUE(results[i].collectors["telemetry"].up);
    EXPECT_TRUE(results[i].schemas.at("fan.v1").has_value());
    EXPECT_LE(hosts[i]->MaxInFlight(), 4);
    EXPECT_GE(hosts[i]->MaxInFlight(), 2);  // and it does overlap requests
  }
}

// A device that does not answer before the deadline is reported as failed (a timeout), and the
// others' readings are kept.
TEST(RunProbeTest, DeadlineCutsAStalledDeviceAndKeepsTheRest) {
  auto host = std::make_shared<FanHost>(6, "fan-3");
  auto client = clientFor(host);
  http::Context ctx = http::Context::Background().WithTimeout(std::chrono::milliseconds(300));
  ProbeData data = RunProbe(client, ctx, 2);
  ASSERT_TRUE(data.devices);
  ASSERT_EQ(data.telemetry.size(), 6u);
  EXPECT_FALSE(data.telemetry[3]);
  for (size_t i : {0u, 1u, 2u}) EXPECT_TRUE(data.telemetry[i]) << i;
  const auto& telemetry = data.collectors["telemetry"];
  EXPECT_FALSE(telemetry.up);
  ASSERT_FALSE(telemetry.error_kinds.empty());
  EXPECT_EQ(telemetry.error_kinds.front(), "timeout");
  EXPECT_TRUE(data.collectors["devices"].up);
}

TEST(RunProbeTest, HostThatRefusesTheListIsDown) {
  class Refusing : public http::Transport {
   public:
    Result<http::Response> RoundTrip(const http::Request&) override {
      ++requests;
      return Fail(Error("connection refused"));
    }
    std::atomic<int> requests{0};
  };
  auto host = std::make_shared<Refusing>();
  auto client = dm::NewClientWithResponses(
      "http://127.0.0.1/v1/device_management",
      {dm::WithHTTPClient(std::make_shared<const http::Client>(http::Client{host}))});
  ASSERT_TRUE(client);
  ProbeData data = RunProbe(*client, http::Context::Background(), 4);
  EXPECT_FALSE(data.devices);
  EXPECT_EQ(host->requests.load(), 1);  // nothing more is asked of a host that is down
  EXPECT_EQ(data.collectors["devices"].error_kinds, std::vector<std::string>{"connection"});
}

}  // namespace
}  // namespace tarn::cmd::exporter
