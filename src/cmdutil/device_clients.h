#pragma once

// The typed device-management clients of resolved profiles, built the one way every command
// builds them: port fallback (outermost), then token refresh for a profile alias (renewed tokens
// stored through the locked, crash-safe save), then the base transport of the run's HTTP client,
// with the resolved token as the "Authorization" header. The device verbs and the exporter's
// probes share it.

#include <string>
#include <vector>

#include "api/device_management/client_with_responses.h"
#include "cmdutil/factory.h"
#include "config/resolve.h"
#include "core/error.h"
#include "http/context.h"

namespace tarn::cmdutil {

// One resolved connection ready for use.
struct namedClient {
  std::string Profile;  // the resolved profile alias; empty without a profile
  api::device_management::ClientWithResponses Client;
};

// One client per profile that options address, in resolution order. Resolution errors are
// returned unchanged and no client is built.
Result<std::vector<namedClient>> NewDeviceClients(const Factory& f, const http::Context& ctx,
                                                  const config::ResolveOptions& options);

}  // namespace tarn::cmdutil
