#include "http/response_head.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn::http {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(ResponseHead, KeepsTheFinalResponsesLineAndFields) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    int code;
    std::string reason;
    Fields fields;
  } cases[] = {
      {"HTTP/1.1 with a reason",
       {"HTTP/1.1 404 Not Found\r\n", "Content-Type: text/plain\r\n", "X-A:  1 \r\n", "\r\n"},
       404,
       "Not Found",
       {{"Content-Type", "text/plain"}, {"X-A", "1"}}},
      {"HTTP/2 has no reason", {"HTTP/2 200\r\n", "server: x\r\n"}, 200, "", {{"server", "x"}}},
      {"a reason of several words",
       {"HTTP/1.1 503 Service Temporarily Unavailable\r\n"},
       503,
       "Service Temporarily Unavailable",
       {}},
      {"a redirect's fields are dropped",
       {"HTTP/1.1 302 Found\r\n", "Location: /new\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
        "Content-Length: 4\r\n"},
       200,
       "OK",
       {{"Content-Length", "4"}}},
      {"a folded line continues the field",
       {"HTTP/1.1 200 OK\r\n", "X-Long: a\r\n", " b\r\n", "\tc\r\n"},
       200,
       "OK",
       {{"X-Long", "a b c"}}},
      {"lines without a colon are ignored",
       {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "Empty:\r\n"},
       200,
       "OK",
       {{"Empty", ""}}},
      {"a value keeps its inner colons",
       {"HTTP/1.1 200 OK\r\n", "Date: Tue, 01 Jul 2025 10:00:00 GMT\r\n"},
       200,
       "OK",
       {{"Date", "Tue, 01 Jul 2025 10:00:00 GMT"}}},
  };
  for (const auto& c : cases) {
    ResponseHead head;
    for (const auto& line : c.lines) head.AddLine(line);
    EXPECT_EQ(head.code, c.code) << c.label;
    EXPECT_EQ(head.reason, c.reason) << c.label;
    EXPECT_EQ(head.fields, c.fields) << c.label;
  }
}

}  // namespace
}  // namespace tarn::http
