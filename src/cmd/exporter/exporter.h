#pragma once

#include <memory>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::exporter {

// `tarn exporter`: serves the configured hosts' telemetry to Prometheus, or with --textfile
// writes it once for node_exporter's textfile collector.
std::unique_ptr<cli::Command> New(cmdutil::Factory& f);

}  // namespace tarn::cmd::exporter
