#pragma once

#include <string>
#include <string_view>

namespace tarn::http {

// The standard reason phrase of an HTTP status code ("Not Found" for 404), or "" when the code
// has none.
std::string_view StatusText(int code);

// "404 Not Found": the code and the reason phrase the server sent, or the standard phrase when
// it sent none (HTTP/2 never does); just the code when neither is known.
std::string StatusLine(int code, std::string_view reason);

}  // namespace tarn::http
