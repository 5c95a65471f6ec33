// tarn-sim: a simulated TarnOS host, or the distribution portal, on a loopback address.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/host.h"
#include "sim/options.h"
#include "sim/scenario.h"
#include "sim/server.h"

namespace {

using namespace tarn;
using namespace tarn::sim;

int fail(const std::string& message) {
  std::fprintf(stderr, "tarn-sim: %s\n", message.c_str());
  return 1;
}

// Options win over the scenario, and the scenario wins over the built-in defaults of 3600 s
// access, 86400 s refresh and 3000 ms per operation.
Result<HostConfig> buildConfig(const Options& o, const Scenario& s) {
  HostConfig c;
  c.identity = DefaultIdentity(o.address, o.seed);
  // Scenario fields override the identity derived from the address one by one; fields left unset
  // keep it.
  if (s.device_name) c.identity.device_name = *s.device_name;
  if (s.device_model) c.identity.device_model = *s.device_model;
  if (s.hash) c.identity.hash = *s.hash;
  if (s.os_version) c.identity.os_version = *s.os_version;
  if (s.initialized) c.identity.initialized = *s.initialized;
  c.users = s.users;
  if (o.user || o.password) {
    // Either flag alone, or an empty user name, is refused.
    if (!o.user || !o.password || o.user->empty()) {
      return Fail("--user and --password go together");
    }
    // A scenario user with the same name is dropped first, so the command-line account is the only
    // one under that name.
    std::erase_if(c.users, [&](const UserAccount& u) { return u.username == *o.user; });
    c.users.push_back(UserAccount{*o.user, *o.password, "admin"});
  }
  // Portal mode may run without users; a host may not.
  if (c.users.empty() && o.portal.empty()) {
    return Fail("no user: pass --user and --password, or list users in a --scenario file");
  }
  c.tokens.access_seconds = o.token_lifetime.value_or(s.token_lifetime.value_or(3600));
  c.tokens.refresh_seconds = o.refresh_lifetime.value_or(s.refresh_lifetime.value_or(86400));
  c.devices.seed = o.seed;
  c.devices.timing.duration = o.operation_ms.value_or(s.operation_ms.value_or(3000)) * kMillisecond;
  if (s.running_after_ms) c.devices.timing.running_after = *s.running_after_ms * kMillisecond;
  // A step of zero or less is ignored and the default stays.
  if (s.telemetry_step_seconds && *s.telemetry_step_seconds > 0) {
    c.devices.telemetry_step = *s.telemetry_step_seconds * kSecond;
  }
  // Negative minutes are ignored. Example: 120 minutes at a 10 s step needs 7200 / 10 + 1 = 721
  // samples, and the capacity below is raised to that if it is smaller.
  if (s.history_minutes && *s.history_minutes >= 0) {
    c.devices.history_past = *s.history_minutes * 60 * kSecond;
  }
  // A scenario that asks for a long history at a short step keeps all of it.
  c.devices.history_capacity =
      std::max<size_t>(c.devices.history_capacity,
                       static_cast<size_t>(c.devices.history_past / c.devices.telemetry_step) + 1);
  c.gateway_port = o.port;
  c.identity_port = o.identity_port;
  c.portal_root = o.portal;
  c.faults = s.faults;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is skipped.
  auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return fail(options.error().message() + " (see --help)");
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A simulator with fixed credentials and fault switches has no business on a real network.
  if (!IsLoopback(options->address)) {
    return fail("refusing to listen on " + options->address + ": only loopback addresses");
  }
  Scenario scenario;
  if (!options->scenario.empty()) {
    auto loaded = LoadScenario(options->scenario);
    if (!loaded) return fail(loaded.error().message());
    scenario = std::move(*loaded);
  }
  auto config = buildConfig(*options, scenario);
  if (!config) return fail(config.error().message());

  Machine machine;
  // The default inventory is built only when the scenario asks for it, sized by the larger of
  // --devices and the scenario's count. Scenario devices are applied in either case, to an empty
  // machine when there is no default.
  if (scenario.default_devices) {
    machine = DefaultMachine(options->seed, std::max(options->devices, scenario.device_count));
  }
  if (auto applied = ApplyDevices(scenario, machine, options->seed); !applied) {
    return fail(applied.error().message());
  }

  // Every thread started from here on inherits the blocked signals; the main thread takes
  // them with sigwait and shuts down in order.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Host host(std::move(*config), std::move(machine), SystemClock());
  Server server(host, options->address, options->log);
  if (auto started = server.Start(); !started) return fail(started.error().message());
  std::printf("%s\n", server.Banner().c_str());
  std::fflush(stdout);

  int received = 0;
  // Blocks until SIGINT or SIGTERM arrives. Any other value of received is reported as SIGTERM
  // below.
  sigwait(&signals, &received);
  // The server stops while host is still alive. Both are destroyed at the end of main, server
  // first because it was declared later.
  server.Stop();
  std::fprintf(stderr, "tarn-sim: stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}
