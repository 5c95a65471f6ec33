#pragma once

#include "cmdutil/factory.h"

namespace tarn::app {

// The Factory of a real run: the process environment, the system clock, the HTTP clients of
// the HTTP module and token renewal at the hosts' user services. Built once per run.
cmdutil::Factory NewFactory();

}  // namespace tarn::app
