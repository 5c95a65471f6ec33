#pragma once

#include "app/execute.h"
#include "cmdutil/factory.h"

namespace tarn::app {

// The Factory of a real run: the process environment, the system clock, the HTTP clients of
// the HTTP module, token renewal at the hosts' user services, and the reading of the run's
// settings. Built once per run.
cmdutil::Factory NewFactory(const BuildInfo& build);

}  // namespace tarn::app
