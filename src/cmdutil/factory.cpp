#include "cmdutil/factory.h"

namespace tarn::cmdutil {

config::ResolveOptions Factory::ResolveOptions() const {
  config::ResolveOptions options;
  options.host = globals.host;
  options.token = globals.token;
  options.profile = globals.profile;
  // Only an explicit --insecure (true or false) overrides what a profile stores.
  options.insecure = settings.insecure;
  if (HTTPClient) options.probe_client = HTTPClient(false);
  options.config_path = config_path;
  if (Getenv) {
    options.env_host = Getenv("TARN_HOST");
    options.env_token = Getenv("TARN_TOKEN");
  }
  if (clock) options.now = [clock = clock] { return clock->Now(); };
  options.lock_wait = LockWait;
  options.parallel = settings.Limit(1);
  return options;
}

}  // namespace tarn::cmdutil
