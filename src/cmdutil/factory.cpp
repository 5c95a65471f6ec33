#include "cmdutil/factory.h"

namespace tarn::cmdutil {

config::ResolveOptions Factory::resolveOptions() const {
  config::ResolveOptions options;
  options.host = globals.host;
  options.token = globals.token;
  options.profile = globals.profile;
  // Only an explicit --insecure (true or false) overrides what a profile stores.
  options.insecure = settings.insecure;
  if (HTTPClient) options.probe_client = HTTPClient(false);
  return options;
}

}  // namespace tarn::cmdutil
