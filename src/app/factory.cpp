#include "app/factory.h"

#include <cstdlib>
#include <functional>
#include <mutex>

#include "app/run_settings.h"
#include "app/trust.h"
#include "cmd/updatecmd/replace.h"
#include "config/file.h"
#include "config/pins.h"
#include "http/trace.h"
#include "http/transport.h"
#include "tokens/credentials.h"

namespace tarn::app {

namespace {

// What the run's HTTP clients are made with. The verifying client is made on first use, once the
// pre-run hook has set the limits, and then shared by the whole run.
struct ClientMaker {
  http::EnvLookup env;
  http::TLSSettings trust;  // the trust store the environment names, no pins
  http::PinLookup pins;     // the certificates pinned for registered profiles
  std::mutex mu;
  http::ExchangeLimits limits;
  http::ClientPtr verified;

  http::ClientPtr Make(bool insecure) {
    std::lock_guard lock(mu);
    if (insecure) return http::New(true, env, limits);
    if (!verified) {
      http::TLSSettings with_pins = trust;
      with_pins.pins = pins;
      verified = http::New(std::move(with_pins), env, limits);
    }
    return verified;
  }
  http::ClientPtr MakeWith(http::TLSSettings tls) {
    std::lock_guard lock(mu);
    return http::New(std::move(tls), env, limits);
  }
  void Limit(const http::ExchangeLimits& l) {
    std::lock_guard lock(mu);
    limits = l;
    verified.reset();
  }
};

}  // namespace

cmdutil::Factory NewFactory(const BuildInfo& build) {
  cmdutil::Factory f;
  // The only reader of the process environment.
  f.Getenv = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  f.config_path = config::Path(f.Getenv("HOME").value_or(""));
  // The trace of --debug, set by StartTrace in the pre-run hook before the run makes a client.
  auto tracer = std::make_shared<std::shared_ptr<const http::Tracer>>();
  // The one place that builds HTTP clients; nothing here loads libcurl before a request. Under
  // --debug each client traces right above the network, below every other layer. The run
  // shares one verifying client, which trusts what the environment names and accepts the
  // certificates pinned for registered profiles; each insecure one skips verification for itself
  // only.
  auto clients = std::make_shared<ClientMaker>();
  clients->env = [getenv = f.Getenv](const char* name) { return getenv(name); };
  clients->trust = TrustFromEnvironment(f.Getenv);
  clients->pins = config::PinsByHost(f.config_path);
  f.HTTPClient = [tracer, clients](bool insecure) {
    return http::WithTrace(clients->Make(insecure), *tracer);
  };
  f.HTTPClientWithPin = [tracer, clients](const std::string& pin,
                                          std::shared_ptr<http::SeenCertificates> seen) {
    http::TLSSettings tls = clients->trust;
    tls.seen = std::move(seen);
    if (!pin.empty()) {
      tls.pins = [pin](const std::string&) { return http::Pin{.sha256 = pin}; };
    }
    return http::WithTrace(clients->MakeWith(std::move(tls)), *tracer);
  };
  f.Refresh = std::bind_front(tokens::RefreshToken, f.HTTPClient);
  f.clock = cmdutil::SystemClock();
  f.Version = [version = build.version] { return version; };
  f.RandomBytes = cmdutil::SystemRandomBytes;
  f.Executable = cmd::updatecmd::runningExecutable;
  f.StartTrace = [tracer](int level, output::Streams& io) {
    *tracer = std::make_shared<const http::Tracer>(level, io.err);
  };
  f.ReadSettings = ReadRunSettings;
  f.LimitExchanges = [clients](const http::ExchangeLimits& limits) { clients->Limit(limits); };
  f.release_key = build.release_key;
  return f;
}

}  // namespace tarn::app
