#pragma once

// The exporter's pages: /probe?target=<alias> (a configured profile's host, in the format the
// scraper's Accept header asks for), /metrics (the exporter's own metrics) and / (the targets,
// linked to their probes).

#include "cmd/exporter/stats.h"
#include "cmd/exporter/target_probe.h"
#include "http/context.h"
#include "http/server.h"

namespace tarn::cmd::exporter {

// Answers one request. root ends every probe when the exporter stops.
http::ServerResponse HandleRequest(TargetProber& prober, const ExporterStats& stats,
                                   const http::Context& root, const http::ServerRequest& request);

// text with &, <, >, " and ' as HTML character references.
std::string HTMLEscape(std::string_view text);

}  // namespace tarn::cmd::exporter
