#pragma once

#include <string_view>

namespace tarn::http {

// Whether the text is an HTTP token, as a header field name or a method must be: not empty,
// visible ASCII only, none of the separators "(),/:;<=>?@[\]{} and the double quote.
bool ValidToken(std::string_view text);

// Whether a header field value can be sent as it is: no CR, LF or NUL, any of which would end
// the field (or the request) early and let the rest pass as headers of its own.
bool ValidHeaderValue(std::string_view text);

}  // namespace tarn::http
