// tarn device wait against simulated hosts: a condition met on two hosts once their telemetry
// changes, and a wait that runs out of time on one of them.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// TelemetryLooks counts recorded requests whose path equals this one exactly, so it must match the
// path tarn requests.
constexpr const char* kTelemetryPath = "/v1/device_management/devices/fan-1/telemetry";

// Adds tarn and simulator helpers on top of the hosts a_ and b_ and the home home_.
class DeviceWaitTest : public DeviceHostsTest {
 protected:
  RunResult Tarn(std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home_.Path()});
  }
  // From now on the host reports this fan temperature and nothing else.
  void SetTemperature(const SimHost& host, double celsius) {
    // Posts to the simulator's control endpoint, not to the API that tarn uses.
    auto r = host.sim->Control("POST", "/_sim/devices/fan-1/telemetry",
                               {{"metrics", {{"temperature_c", celsius}}}});
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failure here.
    ASSERT_TRUE(r) << r.error().message();
  }
  size_t TelemetryLooks(const SimHost& host) {
    auto seen = host.sim->Requests();
    // A failed read of the request log counts as zero looks, so AwaitLooks simply keeps polling.
    if (!seen) return 0;
    size_t n = 0;
    for (const auto& r : *seen) n += r["path"] == kTelemetryPath ? 1 : 0;
    return n;
  }
  // Waits (boundedly) until the host has been looked at `n` times.
  bool AwaitLooks(const SimHost& host, size_t n) {
    // 400 tries 25 ms apart give about 10 s, which stays inside the wait's 15 s timeout.
    for (int i = 0; i < 400; ++i) {
      if (TelemetryLooks(host) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
};

TEST_F(DeviceWaitTest, MetOnBothHostsAfterTheirTelemetryChanges) {
  StartHosts("127.0.18.1", "127.0.18.2");
  SetTemperature(a_, 50);
  SetTemperature(b_, 48.5);
  RunResult r;
  // tarn blocks until both conditions hold, so it runs on its own thread while this thread changes
  // the temperatures.
  std::thread waiter([&] {
    r = Tarn({"device", "wait", "fan-1", "--for", "temperature_c<45", "--profile", "a,b",
              "--interval", "100ms", "--timeout", "15s"});
  });
  // Each host is seen above the limit at least twice before it cools down.
  EXPECT_TRUE(AwaitLooks(a_, 2));
  // a was read at least twice at 50, so the 40 in the output shows it was read again after the
  // change.
  SetTemperature(a_, 40);
  // b must be read three times at 48.5, one more than a, so a has met its condition before b
  // cools.
  EXPECT_TRUE(AwaitLooks(b_, 3));
  // 44.9 sits just under the limit of the strict <, and it is printed as given, unrounded.
  SetTemperature(b_, 44.9);
  // r is written by the thread, so it is read only after the join.
  waiter.join();

  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "a: fan-1 met temperature_c<45 (temperature_c=40)\n"
            "b: fan-1 met temperature_c<45 (temperature_c=44.9)\n");
  EXPECT_EQ(r.err, "");
  // Once met, a host is not asked again.
  size_t looks_a = TelemetryLooks(a_);
  // At least three looks: two at 50 and one at 40.
  EXPECT_GE(looks_a, 3u);
  // a is not read after it meets the condition, while b had at least three looks at 48.5 and one
  // more after cooling. So a's count cannot exceed b's.
  EXPECT_LE(looks_a, TelemetryLooks(b_));
}

TEST_F(DeviceWaitTest, TimesOutNamingTheHostAndWhatItLastShowed) {
  StartHosts("127.0.18.3", "127.0.18.4");
  SetTemperature(a_, 40);
  SetTemperature(b_, 51.2);
  // bay-0 goes offline on b only, which the JSON run below relies on.
  ASSERT_TRUE(b_.sim->SetDeviceState("bay-0", "offline"));

  // Spaces around the operator are accepted and echoed as typed. a meets the condition at once,
  // while b stays at 51.2 until the 1s timeout.
  auto human = Tarn({"device", "wait", "fan-1", "--for", "temperature_c < 45", "--profile", "a,b",
                     "--interval", "200ms", "--timeout", "1s"});
  EXPECT_EQ(human.exit_code, 1);
  EXPECT_EQ(human.out, "a: fan-1 met temperature_c < 45 (temperature_c=40)\n");
  // The timeout error names the profile, the timeout as given, the condition, the device and the
  // last value read, and a summary line follows.
  EXPECT_EQ(human.err,
            "error: b: timed out after 1s waiting for temperature_c < 45 on fan-1 (last seen: "
            "temperature_c=51.2)\n"
            "Error: 1 of 2 profiles failed\n");

  // a's bay-0 reports degraded and meets the condition, while b's reports offline and times out
  // after 500ms.
  auto json = Tarn({"device", "wait", "bay-0", "--for", "state!=offline", "--profile", "a,b",
                    "--timeout", "500ms", "-o", "json"});
  EXPECT_EQ(json.exit_code, 1);
  // The result is an array with one object per profile: data for a met condition, error for a
  // failure. In JSON mode stderr stays empty (see below).
  EXPECT_EQ(
      json.out,
      "[\n"
      "  {\n"
      "    \"profile\": \"a\",\n"
      "    \"data\": {\n"
      "      \"device_id\": \"bay-0\",\n"
      "      \"condition\": \"state!=offline\",\n"
      "      \"seen\": \"state=degraded\"\n"
      "    }\n"
      "  },\n"
      "  {\n"
      "    \"profile\": \"b\",\n"
      "    \"error\": \"timed out after 500ms waiting for state!=offline on bay-0 (last seen: "
      "state=offline)\"\n"
      "  }\n"
      "]\n");
  EXPECT_EQ(json.err, "");
}

TEST_F(DeviceWaitTest, ChecksItsOptionsBeforeAnyRequest) {
  StartHosts("127.0.18.5", "127.0.18.6");
  // The request log is cleared so that the check at the end proves no invalid invocation reached
  // a.
  ASSERT_TRUE(a_.sim->ClearRequests());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"fan-1"}, "Error: --for is required, e.g. --for state=online or --for temperature_c<45\n"},
      {{"fan-1", "--for", "rpm>=fast"},
       "Error: invalid --for \"rpm>=fast\": \"fast\" is not a number\n"},
      {{"fan-1", "--for", "state=online", "--timeout", "0s"},
       "Error: --timeout must be positive\n"},
  };
  for (auto& c : cases) {
    // Each case lists only what follows "device wait"; the loop prepends those two words.
    c.args.insert(c.args.begin(), {"device", "wait"});
    auto r = Tarn(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  auto seen = a_.sim->Requests();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->empty()) << seen->dump();
}

}  // namespace
}  // namespace tarn::testsupport
