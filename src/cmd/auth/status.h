#pragma once

#include <string>
#include <vector>

#include "cmd/auth/records.h"
#include "core/error.h"
#include "http/context.h"
#include "http/transport.h"
#include "output/color.h"
#include "output/streams.h"
#include "output/table.h"

namespace tarn::cmd::auth {

// Checks one host: its stored token first (checkToken), then its identity endpoint (3 seconds),
// both sent with the base clients that `clients` gives. Never fails; what went wrong is part of
// the result.
statusInfo computeStatus(const http::NewClientFunc& clients, const http::Context& ctx,
                         const profileEntry& e);

// Checks the hosts concurrently, up to limit at once (RunBounded). In table output each block is
// printed as its check finishes; JSON or YAML output is one list in the order of entries,
// written once all are done.
Result<void> runStatusAll(const http::NewClientFunc& clients, const http::Context& ctx,
                          const std::vector<profileEntry>& entries, const std::string& current,
                          int limit, output::Streams& io);

// "* <alias>" (blank instead of "*" when not active, alias in bold), then statusPairs.
void printStatusBlock(output::Streams& io, bool active, const std::string& alias,
                      const statusInfo& info);

std::vector<output::Pair> statusPairs(const output::Colors& color, const statusInfo& info);

// "valid" green, "not set" grey, "unknown..." yellow, anything else (invalid) red.
std::string colorTokenState(const output::Colors& color, const std::string& state);

}  // namespace tarn::cmd::auth
