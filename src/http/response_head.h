#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::http {

// The status line and header fields of a response, read one raw header line at a time as curl
// hands them over. Every response on the way (redirects, 1xx answers, a proxy's answer to
// CONNECT) begins with its status line, which starts the record afresh, so once the exchange
// is over only the final response's line and fields remain.
struct ResponseHead {
  int code = 0;        // the status line's code; 0 before one was read
  std::string reason;  // its reason phrase; "" when it had none (HTTP/2 has none)
  std::vector<std::pair<std::string, std::string>> fields;  // in order, names as sent

  // Takes one line, with or without its line ending. Blank lines and lines without ":" are
  // ignored; a line that starts with a blank or tab continues the previous field's value.
  void AddLine(std::string_view line);
};

}  // namespace tarn::http
