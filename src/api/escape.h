#pragma once

// Percent-encoding of the API clients' request URLs, on the HTTP module's escaping.

#include <string>
#include <string_view>

namespace tarn::api {

// One path segment: ASCII letters and digits and - _ . ~ : @ & = + $ stay, every other byte
// becomes %XX (upper-case hex). A segment that is exactly "." or ".." has its dots encoded too,
// so that an id can never climb to another path when the URL is resolved.
std::string EscapePathSegment(std::string_view segment);

// A query name or value in form encoding: letters, digits and - _ . ~ stay, a space becomes
// "+", every other byte %XX.
std::string EscapeQueryComponent(std::string_view text);

}  // namespace tarn::api
