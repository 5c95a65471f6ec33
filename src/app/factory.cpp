#include "app/factory.h"

#include <cstdlib>
#include <functional>

#include "app/run_settings.h"
#include "cmd/updatecmd/replace.h"
#include "config/file.h"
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
  // The trace of --debug, set by StartTrace in the pre-run hook before the run makes a client.
  auto tracer = std::make_shared<std::shared_ptr<const http::Tracer>>();
  // The one place that builds HTTP clients; nothing here loads libcurl before a request. Under
  // --debug each client traces right above the network, below every other layer. The run
  // shares one verifying client; each insecure one skips verification for itself only.
  http::EnvLookup env = [getenv = f.Getenv](const char* name) { return getenv(name); };
  f.HTTPClient = [tracer, env, verified = http::New(false, env)](bool insecure) {
    return http::WithTrace(insecure ? http::New(true, env) : verified, *tracer);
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
  f.config_path = config::Path(f.Getenv("HOME").value_or(""));
  return f;
}

}  // namespace tarn::app
