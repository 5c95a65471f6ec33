#include "app/factory.h"

#include <cstdlib>
#include <functional>

#include "api/client_core.h"
#include "app/execute.h"
#include "cmd/updatecmd/replace.h"
#include "http/trace.h"
#include "http/transport.h"
#include "tokens/credentials.h"

namespace tarn::app {

cmdutil::Factory NewFactory() {
  cmdutil::Factory f;
  // The one place that builds HTTP clients; nothing here loads libcurl before a request.
  f.HTTPClient = http::New;
  f.Refresh = std::bind_front(tokens::RefreshToken, f.HTTPClient);
  // A typed client made without a doer sends through the shared default client.
  api::SetDefaultHTTPDoer(f.HTTPClient(false)->transport);
  f.clock = cmdutil::SystemClock();
  f.Getenv = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  f.Version = [] { return GetBuildInfo().version; };
  f.RandomBytes = cmdutil::SystemRandomBytes;
  f.Executable = cmd::updatecmd::runningExecutable;
  f.StartTrace = [](int level, output::Streams& io) {
    http::SetTracer(std::make_shared<const http::Tracer>(level, io.err));
  };
  return f;
}

}  // namespace tarn::app
