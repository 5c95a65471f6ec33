#include "app/factory.h"

#include <cstdlib>

#include "app/execute.h"
#include "cmd/auth/credentials.h"
#include "cmd/updatecmd/replace.h"

namespace tarn::app {

cmdutil::Factory NewFactory() {
  cmdutil::Factory f;
  f.HTTPClient = [](bool insecure) { return http::New(insecure); };
  f.Refresh = cmd::auth::RefreshToken;
  f.clock = cmdutil::SystemClock();
  f.Getenv = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  f.Version = [] { return GetBuildInfo().version; };
  f.RandomBytes = cmdutil::SystemRandomBytes;
  f.Executable = cmd::updatecmd::runningExecutable;
  return f;
}

}  // namespace tarn::app
