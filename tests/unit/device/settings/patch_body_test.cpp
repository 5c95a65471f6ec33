/*
 * Tests patchBodyForClient, which completes a settings patch document before it is sent. A body
 * without a non-empty text resource_version triggers a GET of the device's current settings. That
 * version is filled in, along with the schema when the body's is missing or empty, and the body is
 * re-encoded with sorted keys. A body that already has a version goes out byte for byte with no
 * request. Also covers settingsEnvelopeFromDocument and SetPatchBody.
 */
#include "cmd/device/settings/patch_body.h"

#include <gtest/gtest.h>

#include "cmd/device/settings/envelope.h"
#include "tests/support/fake_transport.h"

namespace tarn::cmd::device {
namespace {

using testsupport::FakeTransport;
using testsupport::JSONResponse;
using testsupport::REST;
using testsupport::StringResponse;

constexpr const char* kSettingsPath = "/v1/device_management/devices/fan-1/settings";

// The base URL's path makes the settings GET land on kSettingsPath of the fake transport.
dm::ClientWithResponses clientFor(FakeTransport& fake) {
  auto client = dm::NewClientWithResponses("http://127.0.0.1/v1/device_management",
                                           {dm::WithHTTPClient(fake.Transport())});
  EXPECT_TRUE(client) << client.error().message();
  return *client;
}

TEST(PatchBodyForClientTest, CompletedFromTheHostsCurrentDocument) {
  struct Case {
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {R"({"values": {"percent": 40}})",
       R"({"resource_version":"7","schema":"fan.settings.v1","values":{"percent":40}})"},
      // An empty or non-text version is replaced; a given schema is kept; numbers pass through
      // doubles and keys come out sorted.
      {R"({"values": {"z": 1.50, "a": 1e3}, "schema": "other.v1", "resource_version": ""})",
       R"({"resource_version":"7","schema":"other.v1","values":{"a":1000,"z":1.5}})"},
      {R"({"resource_version": 6, "schema": "", "values": {}, "x": [true]})",
       R"({"resource_version":"7","schema":"fan.settings.v1","values":{},"x":[true]})"},
  };
  // A fresh fake per case, each answering with the current document at version 7.
  for (const Case& c : cases) {
    FakeTransport fake;
    fake.Register(REST("GET", kSettingsPath),
                  JSONResponse(200, R"({"data": {"resource_version": "7",
                                       "schema": "fan.settings.v1", "values": {}}})"));
    auto body = patchBodyForClient(http::Context::Background(), clientFor(fake), "fan-1", c.body);
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, c.want);
  }
}

TEST(PatchBodyForClientTest, AVersionedBodyIsSentAsGivenWithoutAskingTheHost) {
  FakeTransport fake;  // any request fails the test
  // Spacing and 1.0 must survive, showing that the text is not re-encoded.
  const std::string body = "{ \"resource_version\" : \"3\", \"values\": {\"b\": 1.0, \"a\": 2}}";
  auto out = patchBodyForClient(http::Context::Background(), clientFor(fake), "fan-1", body);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, body);
}

TEST(PatchBodyForClientTest, Errors) {
  struct Case {
    std::string body;
    testsupport::Responder answer;  // null: no request expected
    std::string want;
  };
  const Case cases[] = {
      {"[1]", nullptr, "decode patch document: json: expected object, got array"},
      {R"({"values": {}})",
       JSONResponse(404, R"({"code": "NOT_FOUND", "message": "device fan-1 has no settings"})"),
       "get current settings version: NOT_FOUND: device fan-1 has no settings"},
      {R"({"values": {}})", testsupport::TransportError("connection refused"),
       "get current settings version: connection refused"},
      {R"({"values": {}})", JSONResponse(200, R"({"data": {"resource_version": "7"}})"),
       "settings response has no schema"},
      {R"({"values": {}})", JSONResponse(200, R"({"data": {"schema": "fan.settings.v1"}})"),
       "settings response has no resource_version"},
  };
  for (const Case& c : cases) {
    FakeTransport fake;
    // Cases without an answer register nothing, so reaching the host would fail them.
    if (c.answer) fake.Register(REST("GET", kSettingsPath), c.answer);
    auto body = patchBodyForClient(http::Context::Background(), clientFor(fake), "fan-1", c.body);
    ASSERT_FALSE(body) << c.want;
    EXPECT_EQ(body.error().message(), c.want);
  }
}

TEST(SettingsEnvelopeFromDocumentTest, DocumentTextAndEnvelope) {
  // With no values, the JSON text shows "values":null while Envelope.Values.text stays empty.
  dm::SettingsDocument document{"7", "fan.settings.v1", std::nullopt};
  auto checked = settingsEnvelopeFromDocument(document);
  ASSERT_TRUE(checked) << checked.error().message();
  EXPECT_EQ(checked->JSON, R"({"resource_version":"7","schema":"fan.settings.v1","values":null})");
  EXPECT_EQ(checked->Envelope.Values.text, "");

  // Values are re-encoded with sorted keys, and 2.0 prints as 2.
  document.Values = dm::Object{{"b", 2.0}, {"a", "x"}};
  checked = settingsEnvelopeFromDocument(document);
  ASSERT_TRUE(checked) << checked.error().message();
  EXPECT_EQ(checked->Envelope.Schema, "fan.settings.v1");
  EXPECT_EQ(checked->Envelope.ResourceVersion, "7");
  EXPECT_EQ(checked->Envelope.Values.text, R"({"a":"x","b":2})");
}

TEST(SetPatchBodyTest, SchemaAndValues) {
  // An empty schema is kept in the body, not dropped.
  EXPECT_EQ(SetPatchBody("", {{"mode", "manual"}}).value(),
            R"({"schema":"","values":{"mode":"manual"}})");
  // NaN has no JSON form, so encoding fails with "json: unsupported value".
  auto nan = SetPatchBody("x", {{"p", std::nan("")}});
  ASSERT_FALSE(nan);
  EXPECT_TRUE(nan.error().message().starts_with("json: unsupported value"))
      << nan.error().message();
}

}  // namespace
}  // namespace tarn::cmd::device
