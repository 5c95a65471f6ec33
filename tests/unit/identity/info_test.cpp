#include "identity/info.h"

#include <gtest/gtest.h>

namespace tarn::identity {
namespace {

TEST(DecodeInfo, ReadsKnownMembersAndIgnoresTheRest) {
  auto info = DecodeInfo(R"({"device_name":"nas","device_model":"m","hash":"h","os_version":"1.2",)"
                         R"("initialized":true,"port":8080,"extra":{"x":[1]}} trailing garbage)");
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->DeviceName, "nas");
  EXPECT_EQ(info->DeviceModel, "m");
  EXPECT_EQ(info->Hash, "h");
  EXPECT_EQ(info->OSVersion, "1.2");
  EXPECT_TRUE(info->Initialized);
  EXPECT_EQ(info->Port, 8080);
}

TEST(DecodeInfo, MissingAndNullMembersKeepDefaults) {
  for (const char* body : {R"({"device_model":"m","hash":"h"})",
                           R"({"device_model":"m","hash":"h","port":null,"initialized":null,)"
                           R"("device_name":null})"}) {
    auto info = DecodeInfo(body);
    ASSERT_TRUE(info) << body << ": " << info.error().message();
    EXPECT_EQ(info->DeviceName, "") << body;
    EXPECT_FALSE(info->Initialized) << body;
    EXPECT_FALSE(info->Port.has_value()) << body;
  }
}

TEST(DecodeInfo, RejectsWrongTypesAndNonJSON) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {R"({"port":"8080"})", R"(cannot decode string into member "port" of type integer)"},
      {R"({"port":8080.0})", R"(cannot decode number into member "port" of type integer)"},
      {R"({"port":1e3})", R"(cannot decode number into member "port" of type integer)"},
      {R"({"port":99999999999})", R"(number 99999999999 overflows member "port")"},
      {R"({"port":65536})", R"(number 65536 overflows member "port")"},
      {R"({"port":-1})", R"(number -1 overflows member "port")"},
      {R"({"hash":7})", R"(cannot decode number into member "hash" of type string)"},
      {R"({"initialized":"yes"})",
       R"(cannot decode string into member "initialized" of type boolean)"},
      {R"(["device_model"])", "cannot decode array into a device info object"},
  };
  for (const auto& c : cases) {
    auto info = DecodeInfo(c.body);
    ASSERT_FALSE(info) << c.body;
    EXPECT_EQ(info.error().message(), c.message) << c.body;
  }
  // Nesting is limited before a tree is built; what follows the first value is not looked at.
  const std::string deep = std::string(513, '[') + std::string(513, ']');
  for (const std::string& body :
       {R"({"device_model":"m","hash":"h","x":)" + deep + "}", "[" + deep + "]"}) {
    auto info = DecodeInfo(body);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message(), "nested deeper than 512 levels");
  }
  auto deep_after = DecodeInfo(R"({"device_model":"m","hash":"h","x":)" + std::string(511, '[') +
                               std::string(511, ']') + "} " + deep);
  ASSERT_TRUE(deep_after) << deep_after.error().message();
  EXPECT_EQ(deep_after->Hash, "h");
  for (const char* body : {"<html><body>hi</body></html>", "", "{\"a\":"}) {
    auto info = DecodeInfo(body);
    ASSERT_FALSE(info) << body;
    EXPECT_EQ(info.error().message().rfind("parse error", 0), 0u) << info.error().message();
  }
}

}  // namespace
}  // namespace tarn::identity
