#include "http/header_validation.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn::http {
namespace {

TEST(HeaderValidation, TokensAndValues) {
  for (const char* ok : {"Authorization", "X-Custom_1", "PATCH", "a!#$%&'*+-.^`|~"}) {
    EXPECT_TRUE(ValidToken(ok)) << ok;
  }
  for (const char* bad : {"", "Bad Name", "X:Y", "a/b", "\"q\"", "caf\xc3\xa9", "tab\there"}) {
    EXPECT_FALSE(ValidToken(bad)) << bad;
  }
  EXPECT_TRUE(ValidHeaderValue("Bearer abc, def; x=\"y\"\t"));
  EXPECT_TRUE(ValidHeaderValue(""));
  for (std::string bad : {std::string("tok\r\nX-Injected: 1"), std::string("a\nb"),
                          std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(ValidHeaderValue(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarn::http
