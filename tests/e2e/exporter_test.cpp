// tarn exporter against tarn-sim hosts, and against a real Prometheus server scraping it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/device_hosts.h"
#include "tests/support/background_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// This fan is delayed and the next one fails in the partial-data test; fan ...6b is never touched
// and must still report.
constexpr const char* kExporterFan = "fan-8086:1001-i2c0-69";
constexpr const char* kExporterOtherFan = "fan-8086:1001-i2c0-6a";
// All tests share this port and differ in the loopback address they listen on.
constexpr int kExporterPort = 9866;

// A scratch home whose configuration registers the hosts, and the exporter serving it.
class ExporterTest : public ::testing::Test {
 protected:
  // Starts a logged-in tarn-sim (default machine) per address, registered as a, b, ...
  void StartHosts(const std::vector<const char*>& addresses) {
    std::vector<std::pair<std::string, const SimHost*>> entries;
    // Pointers into hosts_ are taken only after the last push_back, so they stay valid.
    hosts_.reserve(addresses.size());
    for (const char* address : addresses) {
      auto host = StartHost(address, "");
      ASSERT_TRUE(host) << host.error().message();
      hosts_.push_back(std::move(*host));
    }
    for (size_t i = 0; i < hosts_.size(); ++i) {
      // Index 0 becomes alias "a" and index 1 becomes "b", matching the targets the tests probe.
      entries.emplace_back(std::string(1, static_cast<char>('a' + i)), &hosts_[i]);
    }
    home_.WriteFile(kConfigPath, ConfigFor(entries), 0600);
  }

  void StartExporter(const std::string& address) {
    // listen_ is kept so that Get can recover the host part of the address.
    listen_ = address + ":" + std::to_string(kExporterPort);
    auto exporter = BackgroundProcess::Start({TARN_BIN, "exporter", "--listen", listen_},
                                             {{"HOME", home_.Path()}, {"LANG", "C.UTF-8"}},
                                             logs_.Join("exporter.log"));
    ASSERT_TRUE(exporter) << exporter.error().message();
    exporter_ = std::move(*exporter);
    // Requests are sent only once the log says "listening on", waiting at most 10 s. An earlier
    // request could fail to connect.
    ASSERT_TRUE(exporter_->WaitForLog("listening on", 10s)) << exporter_->Log();
  }

  httplib::Result Get(const std::string& target, const httplib::Headers& headers = {}) {
    auto colon = listen_.rfind(':');
    httplib::Client client(listen_.substr(0, colon), kExporterPort);
    // 30 s leaves room for probes that wait on slow devices.
    client.set_read_timeout(30);
    return client.Get(target.c_str(), headers);
  }

  // home_ holds the configuration the exporter reads through HOME; logs_ holds its log file.
  ScratchDir home_{"tarn-exporter-home-"};
  ScratchDir logs_{"tarn-exporter-logs-"};
  std::vector<SimHost> hosts_;
  // Stays null until StartExporter succeeds.
  std::unique_ptr<BackgroundProcess> exporter_;
  std::string listen_;
};

// promtool's verdict on a scrape's text: its exit status and what it said.
RunResult promtoolCheck(const std::string& text) {
  // promtool reads the scrape text on stdin; exit code 0 means it accepted the text.
  return RunProgram("promtool", {.args = {"check", "metrics"}, .stdin_text = text});
}

bool scrapeHas(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Polls until check() holds, at most timeout.
template <typename Check>
bool pollUntil(Check check, std::chrono::seconds timeout) {
  // steady_clock keeps the deadline unaffected by changes to the wall clock.
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (check()) return true;
    std::this_thread::sleep_for(250ms);
  }
  // One last check after the deadline counts a condition that became true during the final sleep.
  return check();
}

TEST_F(ExporterTest, RefusesTargetsThatAreNotProfilesAndServesBothFormats) {
  StartHosts({"127.0.0.238"});
  StartExporter("127.0.0.239");
  // Cleared so that the refusals below can be shown to send nothing to the host.
  ASSERT_TRUE(hosts_[0].sim->ClearRequests());

  // Not a profile: the host's own address, another URL, an empty target. Nothing is sent.
  const std::string host_address = hosts_[0].sim->GatewayURL().substr(7);
  for (const std::string& target :
       {"/probe?target=" + host_address, std::string("/probe?target=http%3A%2F%2F127.0.0.238"),
        std::string("/probe?target=local"), std::string("/probe")}) {
    auto res = Get(target);
    ASSERT_TRUE(res) << target;
    EXPECT_EQ(res->status, 400) << target;
  }
  auto seen = hosts_[0].sim->Requests();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->empty()) << seen->dump();

  // The classic format by default, OpenMetrics when asked; promtool accepts both.
  auto classic = Get("/probe?target=a");
  ASSERT_TRUE(classic);
  EXPECT_EQ(classic->status, 200);
  EXPECT_EQ(classic->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_TRUE(scrapeHas(classic->body, "\ntarn_up 1\n")) << classic->body;
  EXPECT_TRUE(scrapeHas(
      classic->body, "tarn_fan_rpm{device=\"" + std::string(kExporterFan) + "\",kind=\"fan\"} "));
  auto verdict = promtoolCheck(classic->body);
  EXPECT_EQ(verdict.exit_code, 0) << verdict.out << verdict.err;

  // The client prefers OpenMetrics 1.0.0 and ranks the classic format lower with q=0.5.
  auto open_metrics = Get("/probe?target=a", {{"Accept",
                                               "application/openmetrics-text;version=1.0.0,"
                                               "text/plain;version=0.0.4;q=0.5"}});
  ASSERT_TRUE(open_metrics);
  EXPECT_TRUE(open_metrics->get_header_value("Content-Type")
                  .starts_with("application/openmetrics-text; version=1.0.0"));
  // OpenMetrics text must end with the "# EOF" line.
  EXPECT_TRUE(open_metrics->body.ends_with("\n# EOF\n"));
  EXPECT_TRUE(scrapeHas(open_metrics->body, "# UNIT tarn_temperature_celsius celsius\n"));
  verdict = promtoolCheck(open_metrics->body);
  EXPECT_EQ(verdict.exit_code, 0) << verdict.out << verdict.err;

  // The exporter's own metrics count the probe and the refusals; no credential anywhere.
  auto own = Get("/metrics");
  ASSERT_TRUE(own);
  // Two successes, for the classic and the OpenMetrics probes. Only three refusals are counted as
  // unknown_target, although four targets were refused.
  EXPECT_TRUE(scrapeHas(own->body, "tarn_exporter_probes_total{target=\"a\",result=\"success\"} 2"))
      << own->body;
  EXPECT_TRUE(scrapeHas(own->body, "tarn_exporter_errors_total{kind=\"unknown_target\"} 3"))
      << own->body;
  verdict = promtoolCheck(own->body);
  EXPECT_EQ(verdict.exit_code, 0) << verdict.out << verdict.err;
  auto index = Get("/");
  ASSERT_TRUE(index);
  EXPECT_TRUE(scrapeHas(index->body, "<a href=\"/probe?target=a\">a</a>")) << index->body;
  // Neither token may appear in any response body or in the exporter log.
  for (const std::string& secret : {hosts_[0].access_token, hosts_[0].refresh_token}) {
    EXPECT_FALSE(scrapeHas(
        classic->body + open_metrics->body + own->body + index->body + exporter_->Log(), secret));
  }

  EXPECT_EQ(exporter_->Stop(), 0) << exporter_->Log();
  // Stop returning 0 together with this log line shows the exporter ended on SIGTERM by itself.
  EXPECT_TRUE(scrapeHas(exporter_->Log(), "stopping (SIGTERM)")) << exporter_->Log();
}

// One fan answers after the scrape's deadline, another fails: the probe still answers in time
// with everything else, and says which devices and parts failed.
TEST_F(ExporterTest, SlowAndFailingDevicesGivePartialData) {
  StartHosts({"127.0.0.240"});
  StartExporter("127.0.0.241");
  const std::string telemetry = "GET /v1/device_management/devices/";
  // The first fan's telemetry is delayed 20 s, far past the 2 s scrape budget; the second fan's
  // telemetry gets a 503.
  ASSERT_TRUE(hosts_[0].sim->InjectFault(
      {{"route", telemetry + kExporterFan + "/telemetry"}, {"delay_ms", 20000}}));
  ASSERT_TRUE(hosts_[0].sim->InjectFault(
      {{"route", telemetry + kExporterOtherFan + "/telemetry"}, {"status", 503}}));

  // The header gives the probe a 2 s budget, and it still returns 200 with tarn_up 1.
  auto res = Get("/probe?target=a", {{"X-Prometheus-Scrape-Timeout-Seconds", "2"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const std::string& body = res->body;
  EXPECT_TRUE(scrapeHas(body, "\ntarn_up 1\n")) << body;
  // Failed device telemetry marks the telemetry collector down, while the device listing still
  // counts as up.
  EXPECT_TRUE(scrapeHas(body, "tarn_collector_up{collector=\"telemetry\"} 0\n")) << body;
  EXPECT_TRUE(scrapeHas(body, "tarn_collector_up{collector=\"devices\"} 1\n")) << body;
  for (const char* fan : {kExporterFan, kExporterOtherFan}) {
    std::string labels = "{device=\"" + std::string(fan) + "\",kind=\"fan\"}";
    // A fan whose telemetry failed gets telemetry_up 0 and no rpm sample, while other devices keep
    // their samples.
    EXPECT_TRUE(scrapeHas(body, "tarn_device_telemetry_up" + labels + " 0\n")) << body;
    EXPECT_FALSE(scrapeHas(body, "tarn_fan_rpm" + labels)) << body;
  }
  EXPECT_TRUE(scrapeHas(body, "tarn_fan_rpm{device=\"fan-8086:1001-i2c0-6b\",kind=\"fan\"} "));
  EXPECT_TRUE(scrapeHas(body, "tarn_temperature_celsius{device=\"zone-hdd\",kind=\"zone\"} "));

  auto own = Get("/metrics");
  ASSERT_TRUE(own);
  EXPECT_TRUE(scrapeHas(own->body, "tarn_exporter_errors_total{kind=\"timeout\"} 1")) << own->body;
  EXPECT_TRUE(scrapeHas(own->body, "tarn_exporter_errors_total{kind=\"http\"} 1")) << own->body;

  // SIGTERM while a probe waits on the slow fan: the probe is abandoned and the exporter ends
  // on its own (Stop would kill it after 5 s and report -1).
  ASSERT_TRUE(hosts_[0].sim->ClearRequests());
  // A 60 s budget makes the probe wait on the 20 s fan, and it runs on another thread so Stop can
  // be called meanwhile.
  auto pending = std::async(std::launch::async, [this] {
    return Get("/probe?target=a", {{"X-Prometheus-Scrape-Timeout-Seconds", "60"}});
  });
  // True once the simulator has recorded a request for the slow fan, meaning the probe is blocked
  // on it.
  auto slow_fan_asked = [this] {
    auto seen = hosts_[0].sim->Requests();
    if (!seen) return false;
    for (const auto& r : *seen) {
      if (r["path"].get<std::string>().find(kExporterFan) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(pollUntil(slow_fan_asked, 10s));
  // This returns 0 only if the exporter exits without waiting out the slow fan.
  EXPECT_EQ(exporter_->Stop(), 0) << exporter_->Log();
  // Only waits for the client thread; the probe's result is not checked.
  pending.wait();
}

// Concurrent probes of one profile whose token is due for renewal: one renewal, every probe
// succeeds, and the renewed tokens are in the configuration file.
TEST_F(ExporterTest, ConcurrentProbesRenewTheTokenOnce) {
  StartHosts({"127.0.0.243"});
  std::string config = home_.ReadFile(kConfigPath);
  // The expiry in the written configuration; set to 2000, the token is due for renewal when the
  // exporter starts.
  auto at = config.find("2099-01-01T00:00:00Z");
  ASSERT_NE(at, std::string::npos);
  // 20 is the length of "2000-01-01T00:00:00Z", the same as the value it replaces.
  config.replace(at, 20, "2000-01-01T00:00:00Z");
  home_.WriteFile(kConfigPath, config, 0600);
  StartExporter("127.0.0.244");

  std::vector<std::future<httplib::Result>> probes;
  for (int i = 0; i < 4; ++i) {
    // Four probes run at once and all reach the exporter while the token is due.
    probes.push_back(std::async(std::launch::async, [this] { return Get("/probe?target=a"); }));
  }
  for (auto& probe : probes) {
    auto res = probe.get();
    ASSERT_TRUE(res);
    EXPECT_TRUE(scrapeHas(res->body, "\ntarn_up 1\n")) << res->body;
  }
  std::string after = home_.ReadFile(kConfigPath);
  // The old refresh token is gone, which shows the renewed tokens were written back.
  EXPECT_FALSE(scrapeHas(after, hosts_[0].refresh_token)) << "the refresh token was rotated";
  EXPECT_FALSE(scrapeHas(after, "2000-01-01T00:00:00Z"));
  auto seen = hosts_[0].sim->Requests();
  ASSERT_TRUE(seen);
  int renewals = 0;
  // Requests whose path ends in "/refresh" are renewals; exactly one is expected.
  for (const auto& r : *seen) renewals += r["path"].get<std::string>().ends_with("/refresh");
  EXPECT_EQ(renewals, 1) << seen->dump();
}

TEST_F(ExporterTest, TextfileModeWritesOneFilePerProfile) {
  StartHosts({"127.0.0.242"});
  ScratchDir out("tarn-exporter-textfile-");
  // Textfile mode writes tarn_<alias>.prom into the directory, prints nothing and exits.
  auto run = RunTarn({.args = {"exporter", "--textfile", out.Path()}, .home = home_.Path()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(out.Exists("tarn_a.prom"));
  std::string text = out.ReadFile("tarn_a.prom");
  EXPECT_TRUE(scrapeHas(text, "\ntarn_up 1\n")) << text;
  auto verdict = promtoolCheck(text);
  EXPECT_EQ(verdict.exit_code, 0) << verdict.out << verdict.err;

  auto unknown = RunTarn({.args = {"exporter", "--textfile", out.Path(), "--profile", "a,nosuch"},
                          .home = home_.Path()});
  EXPECT_EQ(unknown.exit_code, 1);
  // One unknown alias in the list fails the whole run with exit 1.
  EXPECT_EQ(unknown.err, "Error: no such profile \"nosuch\" (see \"tarn auth list\")\n");
}

// The scrape configuration of the README, with the exporter's address of this test.
std::string readmeScrapeConfig(const std::string& exporter) {
  std::ifstream in(std::string(TARN_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  std::string readme = text.str();
  auto begin = readme.find("<!-- exporter-scrape-config -->\n```yaml\n");
  auto end = readme.find("```\n<!-- /exporter-scrape-config -->");
  // An empty string means the markers are missing, which the test turns into a failure.
  if (begin == std::string::npos || end == std::string::npos) return "";
  begin += std::string("<!-- exporter-scrape-config -->\n```yaml\n").size();
  std::string block = readme.substr(begin, end - begin);
  // Each find restarts from the beginning, so every copy of the 14-character example address is
  // replaced by the exporter's address.
  for (auto at = block.find("127.0.0.1:9866"); at != std::string::npos;
       at = block.find("127.0.0.1:9866")) {
    block.replace(at, 14, exporter);
  }
  auto targets = block.find("[rack1, rack2]");
  // Only the first "[rack1, rack2]" (14 characters) becomes the test's aliases.
  if (targets != std::string::npos) block.replace(targets, 14, "[a, b]");
  return block;
}

// Prometheus's instant query; the samples of the answer, or an error.
Result<json> promQuery(const std::string& expression) {
  // Matches the --web.listen-address given to Prometheus below.
  httplib::Client client("127.0.0.237", 9090);
  client.set_read_timeout(5);
  auto res = client.Get("/api/v1/query", httplib::Params{{"query", expression}}, {});
  if (!res || res->status != 200) return Fail(Error("query failed: " + expression));
  // Parsing without exceptions; malformed JSON yields a discarded value instead.
  auto doc = json::parse(res->body, nullptr, false);
  if (doc.is_discarded()) return Fail(Error("unreadable answer"));
  // data.result holds one sample object per series.
  return doc["data"]["result"];
}

// The value per instance of an instant query.
std::map<std::string, std::string> promByInstance(const std::string& expression) {
  std::map<std::string, std::string> out;
  auto result = promQuery(expression);
  if (!result) return out;
  for (const auto& sample : *result) {
    // A sample's value is [timestamp, "number as string"], so index 1 is the value. A missing
    // instance label maps to "", and a later sample for the same instance replaces an earlier one.
    out[sample["metric"].value("instance", "")] = sample["value"][1].get<std::string>();
  }
  return out;
}

TEST_F(ExporterTest, PrometheusScrapesTwoHostsAndSeesOneGoDown) {
  StartHosts({"127.0.0.234", "127.0.0.235"});
  StartExporter("127.0.0.236");
  std::string scrape = readmeScrapeConfig(listen_);
  ASSERT_FALSE(scrape.empty()) << "the README's scrape configuration is missing";
  ScratchDir prometheus_dir("tarn-prometheus-");
  std::string config_path = prometheus_dir.WriteFile(
      "prometheus.yml", "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n" + scrape);
  auto prometheus = BackgroundProcess::Start(
      {"prometheus", "--config.file=" + config_path,
       "--storage.tsdb.path=" + prometheus_dir.Join("data"),
       "--web.listen-address=127.0.0.237:9090", "--log.level=info"},
      {{"HOME", prometheus_dir.Path()}}, prometheus_dir.Join("prometheus.log"));
  ASSERT_TRUE(prometheus) << prometheus.error().message();
  ASSERT_TRUE((*prometheus)->WaitForLog("Server is ready to receive web requests", 60s))
      << (*prometheus)->Log();

  auto both_up = [] {
    auto up = promByInstance("tarn_up");
    // The instances are expected to be named after the aliases a and b.
    return up["a"] == "1" && up["b"] == "1";
  };
  ASSERT_TRUE(pollUntil(both_up, 60s)) << (*prometheus)->Log();
  for (const char* metric : {"tarn_fan_rpm", "tarn_temperature_celsius"}) {
    auto counts = promByInstance(std::string("count by (instance) (") + metric + ")");
    EXPECT_FALSE(counts["a"].empty()) << metric;
    EXPECT_FALSE(counts["b"].empty()) << metric;
  }
  // The default machine gives host a four fan series.
  EXPECT_EQ(promByInstance("count by (instance) (tarn_fan_rpm)")["a"], "4");

  // With b stopped, its tarn_up must drop to 0 while a stays at 1.
  ASSERT_EQ(hosts_[1].sim->Stop(), 0);
  auto stopped_at = std::chrono::system_clock::now();
  // Seconds since the epoch as a double, the same unit that PromQL's timestamp() returns.
  double stopped = std::chrono::duration<double>(stopped_at.time_since_epoch()).count();
  auto b_down = [] {
    auto up = promByInstance("tarn_up");
    return up["a"] == "1" && up["b"] == "0";
  };
  ASSERT_TRUE(pollUntil(b_down, 60s)) << (*prometheus)->Log();
  // a's telemetry keeps arriving after b stopped.
  auto a_fresh = [stopped] {
    auto at = promByInstance("max by (instance) (timestamp(tarn_fan_rpm))");
    // a's newest rpm sample being later than b's stop shows that a is still scraped.
    return !at["a"].empty() && std::stod(at["a"]) > stopped;
  };
  EXPECT_TRUE(pollUntil(a_fresh, 30s));
  (*prometheus)->Stop();
}

}  // namespace
}  // namespace tarn::testsupport
