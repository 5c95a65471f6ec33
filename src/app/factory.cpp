#include "app/factory.h"

#include <cstdlib>
#include <functional>

#include "app/run_settings.h"
#include "app/trust.h"
#include "cmd/updatecmd/replace.h"
#include "config/file.h"
#include "config/pins.h"
#include "http/trace.h"
#include "http/transport.h"
#include "tokens/credentials.h"

namespace tarn::app {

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
  http::EnvLookup env = [getenv = f.Getenv](const char* name) { return getenv(name); };
  const http::TLSSettings trust = TrustFromEnvironment(f.Getenv);
  http::TLSSettings with_pins = trust;
  with_pins.pins = config::PinsByHost(f.config_path);
  f.HTTPClient = [tracer, env, verified = http::New(with_pins, env)](bool insecure) {
    return http::WithTrace(insecure ? http::New(true, env) : verified, *tracer);
  };
  f.HTTPClientWithPin = [tracer, env, trust](const std::string& pin,
                                             std::shared_ptr<http::SeenCertificates> seen) {
    http::TLSSettings tls = trust;
    tls.seen = std::move(seen);
    if (!pin.empty()) {
      tls.pins = [pin](const std::string&) { return http::Pin{.sha256 = pin}; };
    }
    return http::WithTrace(http::New(std::move(tls), env), *tracer);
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
  return f;
}

}  // namespace tarn::app
