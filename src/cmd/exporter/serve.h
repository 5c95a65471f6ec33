#pragma once

#include <string>

#include "cmd/exporter/target_probe.h"
#include "cmdutil/factory.h"
#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::exporter {

// Serves /probe, /metrics and / on listen until SIGINT or SIGTERM: both are blocked in every
// thread of the process and taken by this one, so no handler runs inside a probe. On a signal
// the probes in flight are cancelled, the server stops, and the run ends without error.
Result<void> Serve(const cmdutil::Factory& f, output::Streams& io, const std::string& listen,
                   const ProbeOptions& options);

}  // namespace tarn::cmd::exporter
