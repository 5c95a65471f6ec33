#pragma once

#include <string>
#include <string_view>

#include "config/file.h"
#include "core/error.h"
#include "identity/info.h"

namespace tarn::cmd::auth {

// Turns a device name (or hash) into an alias: trimmed, lower-cased, every run of characters
// outside [a-z0-9-] replaced by one "-", dashes stripped from both ends, cut to 32 bytes.
std::string sanitizeAlias(std::string_view text);

// Whether a login argument's host name is this machine, which the alias "local" stands for.
bool isThisMachine(std::string_view host_name);

// The alias a login stores its profile under.
//
// An explicit alias is used as typed; it may replace a profile of the same host, or of another
// host only with force ("profile %q already points to %s; pass --force to overwrite").
// Without one, the base is "local" for this machine (host_name as isThisMachine sees it), else
// the cleaned device name, the cleaned hash or "tarnos"; the first of base, base-2, base-3, ...
// that is free or already holds host is taken.
Result<std::string> resolveAlias(const config::File& file, const std::string& alias,
                                 const std::string& host, std::string_view host_name,
                                 const identity::Info& info, bool force);

}  // namespace tarn::cmd::auth
