#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "identity/info.h"

namespace tarn::config {

// "http://" is put in front of a text without a scheme, trailing slashes are removed, and
// everything else stays as written. Fails with "invalid host %q" when the result is not a URL
// with a host part.
Result<std::string> NormalizeHost(std::string_view text);

// The bare host name of a host text: no scheme, no port, an IPv6 literal without brackets.
Result<std::string> Hostname(std::string_view text);

// The normalised host with the gateway port that an identity document announces, unless the
// text already names a port or the announced one is 0 or 80. info may be null.
Result<std::string> HostWithDiscoveredPort(std::string_view text, const identity::Info* info);

}  // namespace tarn::config
