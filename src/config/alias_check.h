#pragma once

#include <string_view>

#include "core/error.h"

namespace tarn::config {

// Whether a new alias (one a command is about to register) can be named again by the rest of
// the tool: by --profile, whose comma-separated list is split, trimmed and stripped of empty
// pieces; by "auth switch <alias>" and "auth logout <alias>", where a leading "-" reads as an
// option; and by the host-group selector "@<group>". Fails with "invalid alias %q: <why>".
// Aliases already in the configuration file are not checked: they keep working as they are.
Result<void> CheckNewAlias(std::string_view alias);

}  // namespace tarn::config
