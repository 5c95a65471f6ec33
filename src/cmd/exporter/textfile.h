#pragma once

#include <string>
#include <vector>

#include "cmd/exporter/target_probe.h"
#include "cmdutil/factory.h"
#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::exporter {

// One probe per profile (the aliases given, or every configured profile), each written to
// dir/tarn_<alias>.prom in the classic text format, atomically (a temporary file renamed over
// it), for node_exporter's textfile collector. A host that does not answer still gets its file
// (tarn_up 0). Fails when an alias is not a configured profile (before any probe) or a file
// could not be written.
Result<void> WriteTextfiles(const cmdutil::Factory& f, output::Streams& io, const std::string& dir,
                            std::vector<std::string> aliases, const ProbeOptions& options);

// The file name of an alias: tarn_<alias>.prom, characters outside [A-Za-z0-9_.-] as "_".
std::string TextfileName(std::string_view alias);

}  // namespace tarn::cmd::exporter
