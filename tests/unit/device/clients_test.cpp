/*
 * Tests helpers of the device commands. apiError turns an error body, with or without a response,
 * into a message. FromResponse takes the success record out of a generated response, or otherwise
 * builds the error from the raw body through the same rules. The state colorers map device and
 * operation states to green, red or yellow.
 */
#include "cmd/device/clients.h"

#include <gtest/gtest.h>

#include "output/color.h"

namespace tarn::cmd::device {
namespace {

TEST(ApiErrorTest, MessagesFromTheAnswer) {
  struct Case {
    int status;
    const char* status_text;
    const char* body;
    const char* want;
  };
  // A JSON body with a string code and a non-empty message gives "code: message", even when the
  // code is empty, and extra members are ignored; an empty message, a wrong member type, non-JSON
  // or an empty body gives "unexpected response: " plus the status line.
  const Case cases[] = {
      {409, "409 Conflict",
       R"({"code":"CAPABILITY_NOT_SUPPORTED","message":"fan-1 has no power capability",
           "retryable":false,"details":{"x":1}})",
       "CAPABILITY_NOT_SUPPORTED: fan-1 has no power capability"},
      {404, "404 Not Found", R"({"code":"","message":"no such device"})", ": no such device"},
      {502, "502 Bad Gateway", "<html><body>Bad Gateway</body></html>",
       "unexpected response: 502 Bad Gateway"},
      {500, "500 Internal Server Error", R"({"code":"INTERNAL","message":""})",
       "unexpected response: 500 Internal Server Error"},
      {401, "401 Unauthorized", R"({"code":7,"message":"m"})",  // wrong member type
       "unexpected response: 401 Unauthorized"},
      {503, "503 Service Unavailable", "", "unexpected response: 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    http::Response response;
    response.status_code = c.status;
    response.status = c.status_text;
    // The status line is used word for word in the fallback message.
    EXPECT_EQ(apiError(&response, c.body).message(), c.want) << c.body;
  }
  // Without a response the fallback has no status line, but a valid JSON body is still read.
  EXPECT_EQ(apiError(nullptr, "not json").message(), "unexpected response");
  EXPECT_EQ(apiError(nullptr, R"({"code":"C","message":"m"})").message(), "C: m");
}

TEST(FromResponseTest, SuccessRecordOrError) {
  dm::GetDevicesHTTPResponse ok;
  // Two default devices in the success record; the member pointers tell FromResponse where to find
  // the record and its Data.
  ok.JSON200 = dm::GetDevicesResponse{std::vector<dm::Device>(2)};
  auto devices = FromResponse(Result<dm::GetDevicesHTTPResponse>(ok),
                              &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
  ASSERT_TRUE(devices);
  EXPECT_EQ((*devices)->size(), 2u);

  // A decoded error record is not used: the body is read again.
  dm::GetDevicesHTTPResponse refused;
  refused.HTTPResponse.status = "401 Unauthorized";
  refused.Body = R"({"code":"UNAUTHORIZED","message":"token expired"})";
  // The code and message in the error must come from Body: "IGNORED" must not appear, and JSON200
  // is unset.
  refused.JSON401 = dm::ErrorResponse{"IGNORED", std::nullopt, "ignored", false};
  auto error = FromResponse(Result<dm::GetDevicesHTTPResponse>(refused),
                            &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message(), "UNAUTHORIZED: token expired");

  // A failed round trip passes through with its own message.
  auto transport =
      FromResponse(Result<dm::GetDevicesHTTPResponse>(Fail("connection refused")),
                   &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
  ASSERT_FALSE(transport);
  EXPECT_EQ(transport.error().message(), "connection refused");
}

TEST(StateColorTest, Classes) {
  const output::Colors on(true), off;
  // Matching is exact and case-sensitive: "Online" and the empty state are yellow, and "cancelled"
  // is yellow while "canceled" is red.
  for (const char* s : {"online"}) EXPECT_EQ(colorDeviceState(on, s), on.Green(s));
  for (const char* s : {"offline", "failed"}) EXPECT_EQ(colorDeviceState(on, s), on.Red(s));
  for (const char* s : {"degraded", "", "Online"}) EXPECT_EQ(colorDeviceState(on, s), on.Yellow(s));
  for (const char* s : {"succeeded"}) EXPECT_EQ(colorOperationState(on, s), on.Green(s));
  for (const char* s : {"failed", "canceled"}) EXPECT_EQ(colorOperationState(on, s), on.Red(s));
  for (const char* s : {"running", "pending", "", "cancelled"}) {
    EXPECT_EQ(colorOperationState(on, s), on.Yellow(s));
  }
  // With colors off the state comes back as plain text.
  EXPECT_EQ(colorDeviceState(off, "failed"), "failed");
  EXPECT_EQ(colorOperationState(off, "running"), "running");
  // deref gives an empty string for a missing value.
  EXPECT_EQ(deref(std::nullopt), "");
  EXPECT_EQ(deref(std::string("x")), "x");
}

}  // namespace
}  // namespace tarn::cmd::device
