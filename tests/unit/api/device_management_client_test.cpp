/*
 * Checks the device-management client end to end against a fake transport. Request builders are
 * checked for method, URL, headers and body, including path and query encoding and how the server
 * URL is resolved. Client construction is checked for server normalisation and option order.
 * Request editors are checked to run with client-wide ones before per-call ones, and a failure
 * stops the request before it reaches the transport. Response parsers are checked to fill a typed
 * field only for a documented status with a JSON content type, and to report a documented answer
 * that cannot be decoded as an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "api/device_management/client_with_responses.h"
#include "api/device_management/request_builders.h"
#include "tests/support/fake_transport.h"

namespace tarn::api::device_management {
namespace {

using testsupport::FakeTransport;
using testsupport::JSONResponse;
using testsupport::REST;
using testsupport::StringResponse;

// The trailing slash matters: operation paths are resolved relative to the server, so with it the
// "devices" path lands under device_management rather than replacing that last segment.
constexpr std::string_view kServer = "http://127.0.0.1/v1/device_management/";

// Dereferences the parse result without checking it, so it is only called with well-formed literal
// timestamps.
Time At(std::string_view text) { return *ParseRFC3339(text); }

// One table row: a builder to run and the method, URL, headers and body it must produce.
struct BuildCase {
  const char* name;
  // Wrapped in a lambda so each build runs inside the loop, where a failed Result can be reported
  // with the case name.
  std::function<Result<http::Request>()> build;
  const char* method;
  const char* url;
  // Only the headers listed here are checked; an empty map checks none.
  std::map<std::string, std::string> headers = {};
  // Absent means the request must have no body and also no Content-Type header; see the check
  // after the comparisons.
  std::optional<std::string> body = std::nullopt;
};

// Query names come out sorted whatever the field order in the params struct. Path segments are
// percent-encoded one by one. The server URL is resolved the way a relative reference would be.
TEST(DeviceManagementRequests, BuildsPathsQueriesHeadersAndBodies) {
  const BuildCase cases[] = {
      {"devices without parameters", [] { return NewGetDevicesRequest(kServer, std::nullopt); },
       "GET", "http://127.0.0.1/v1/device_management/devices"},
      {"devices with all members absent: no question mark",
       [] { return NewGetDevicesRequest(kServer, GetDevicesParams{}); }, "GET",
       "http://127.0.0.1/v1/device_management/devices"},
      {"devices filtered, names sorted, values form-encoded",
       [] {
         // Form encoding turns the space into '+' and escapes '&' and '=', so "a b&c=d" becomes
         // "a+b%26c%3Dd"; the separators between pairs stay unescaped.
         return NewGetDevicesRequest(kServer,
                                     GetDevicesParams{.Kind = "a b&c=d", .State = "online"});
       },
       "GET", "http://127.0.0.1/v1/device_management/devices?kind=a+b%26c%3Dd&state=online"},
      {"device id travels unchanged",
       [] { return NewGetDeviceRequest(kServer, "fan-8086:1001-i2c0-69"); }, "GET",
       "http://127.0.0.1/v1/device_management/devices/fan-8086:1001-i2c0-69"},
      {"reserved and non-ASCII bytes in one segment",
       [] { return NewGetDeviceRequest(kServer, "a/b c;d,\xC3\xA9?%#~@&=+$"); }, "GET",
       "http://127.0.0.1/v1/device_management/devices/a%2Fb%20c%3Bd%2C%C3%A9%3F%25%23~@&=+$"},
      {"dot segments cannot climb", [] { return NewGetDeviceRequest(kServer, ".."); }, "GET",
       "http://127.0.0.1/v1/device_management/devices/%2E%2E"},
      {"events: severity and limit",
       [] {
         // Limit is set after Severity in the struct, yet "limit" precedes "severity" in the URL
         // because names are sorted.
         return NewGetEventsRequest(kServer, GetEventsParams{.Severity = "alert", .Limit = 10});
       },
       "GET", "http://127.0.0.1/v1/device_management/events?limit=10&severity=alert"},
      {"events: from sorts first",
       [] {
         // "from" sorts before "limit" and "severity"; the colons of the timestamp are escaped as
         // %3A in the query value.
         return NewGetEventsRequest(
             kServer,
             GetEventsParams{.From = At("2026-07-01T00:00:00Z"), .Severity = "alert", .Limit = 10});
       },
       "GET",
       "http://127.0.0.1/v1/device_management/events?from=2026-07-01T00%3A00%3A00Z&limit=10&"
       "severity=alert"},
      {"history keeps the offset and drops trailing zeros",
       [] {
         // The time is written back in its own +02:00 offset rather than converted, and ".500"
         // shrinks to ".5". The '+' of the offset is escaped as %2B so it is not read as a space.
         return NewGetDeviceTelemetryHistoryRequest(
             kServer, "fan-1",
             GetDeviceTelemetryHistoryParams{
                 .Minutes = 30, .From = At("2026-07-01T10:00:00.500+02:00"), .Order = "asc"});
       },
       "GET",
       "http://127.0.0.1/v1/device_management/devices/fan-1/telemetry/history?"
       "from=2026-07-01T10%3A00%3A00.5%2B02%3A00&minutes=30&order=asc"},
      {"settings schema id with a slash",
       [] { return NewGetSettingsSchemaRequest(kServer, "fan/settings.v1"); }, "GET",
       "http://127.0.0.1/v1/device_management/settings/schemas/fan%2Fsettings.v1"},
      {"telemetry schema", [] { return NewGetTelemetrySchemaRequest(kServer, "fan.telemetry.v1"); },
       "GET", "http://127.0.0.1/v1/device_management/telemetry/schemas/fan.telemetry.v1"},
      {"health", [] { return NewGetHealthRequest(kServer); }, "GET",
       "http://127.0.0.1/v1/device_management/health"},
      {"telemetry", [] { return NewGetDeviceTelemetryRequest(kServer, "fan-1"); }, "GET",
       "http://127.0.0.1/v1/device_management/devices/fan-1/telemetry"},
      {"settings", [] { return NewGetDeviceSettingsRequest(kServer, "fan-1"); }, "GET",
       "http://127.0.0.1/v1/device_management/devices/fan-1/settings"},
      {"cancel", [] { return NewCancelOperationRequest(kServer, "op-1"); }, "DELETE",
       "http://127.0.0.1/v1/device_management/operations/op-1"},
      {"operation", [] { return NewGetOperationRequest(kServer, "op-1"); }, "GET",
       "http://127.0.0.1/v1/device_management/operations/op-1"},
      {"command: encoded body, content type, idempotency key",
       [] {
         // The command type becomes a "type" member next to the object's own members, and the
         // encoded keys are sorted, so "test" precedes "type".
         return NewExecuteDeviceCommandRequest(
             kServer, "fan-1", ExecuteDeviceCommandParams{.IdempotencyKey = "k-1"},
             DeviceCommand{"self-test", Object{{"test", "long"}}});
       },
       "POST",
       "http://127.0.0.1/v1/device_management/devices/fan-1/commands",
       {{"Content-Type", "application/json"}, {"Idempotency-Key", "k-1"}},
       R"({"test":"long","type":"self-test"})"},
      {"command without parameters has no idempotency key",
       [] {
         // With no params, reading Idempotency-Key gives an empty string; Content-Type is still
         // set because a body is sent.
         return NewExecuteDeviceCommandRequest(kServer, "fan-1", std::nullopt,
                                               DeviceCommand{"power-on", {}});
       },
       "POST",
       "http://127.0.0.1/v1/device_management/devices/fan-1/commands",
       {{"Content-Type", "application/json"}, {"Idempotency-Key", ""}},
       R"({"type":"power-on"})"},
      {"patch: the caller's bytes and content type",
       [] {
         // The body and content type are passed through as given, with no re-encoding.
         return NewPatchDeviceSettingsRequestWithBody(kServer, "fan-1",
                                                      "application/merge-patch+json", "{\"a\":1}");
       },
       "PATCH",
       "http://127.0.0.1/v1/device_management/devices/fan-1/settings",
       {{"Content-Type", "application/merge-patch+json"}},
       "{\"a\":1}"},
      {"server query and fragment dropped, port kept",
       [] { return NewGetHealthRequest("https://h.example:8443/base/?x=1#frag"); }, "GET",
       "https://h.example:8443/base/health"},
      {"server without trailing slash loses its last segment (relative resolution)",
       [] { return NewGetHealthRequest("http://h/v1/device_management"); }, "GET",
       "http://h/v1/health"},
      {"server without a path", [] { return NewGetHealthRequest("http://h"); }, "GET",
       "http://h/health"},
  };
  // ASSERT ends the test at the first case that fails to build, so later cases are not reported
  // until it passes.
  for (const auto& c : cases) {
    auto request = c.build();
    ASSERT_TRUE(request.has_value()) << c.name << ": " << request.error().message();
    EXPECT_EQ(request->method, c.method) << c.name;
    EXPECT_EQ(request->url, c.url) << c.name;
    for (const auto& [name, value] : c.headers) {
      // Each listed header is compared by value; extra headers on the request are not checked.
      EXPECT_EQ(request->headers.Get(name), value) << c.name << ": header " << name;
    }
    EXPECT_EQ(request->body, c.body) << c.name;
    // A request without a body must not carry a stray Content-Type header.
    if (!c.body) {
      EXPECT_FALSE(request->headers.Find("Content-Type").has_value()) << c.name;
    }
  }
}

// Each server lacks a scheme or a host, or has a space or newline in it, and the error message is
// expected to start with "parse ".
TEST(DeviceManagementRequests, RejectsServersThatDoNotParse) {
  for (const char* server : {"/", "127.0.0.1:9527/", "http://", "http:///x/", "ht tp://h/",
                             "http://h\n/", "http://h st/"}) {
    auto request = NewGetHealthRequest(server);
    EXPECT_FALSE(request.has_value()) << server;
    // The message is only read after a failure; on success there is no error to inspect.
    if (!request) {
      EXPECT_TRUE(request.error().message().starts_with("parse ")) << server;
    }
  }
}

// The user information before the host may leave either part empty; a password never shows
// in the error of a server that does not parse.
TEST(DeviceManagementRequests, ServersWithUserInformation) {
  // Each expectation holds the request URL when the build succeeds, or the full error message when
  // it fails, so one field covers both outcomes.
  struct Case {
    const char* server;
    const char* url;  // the request's URL, or the error
  } cases[] = {
      {"http://:pw@127.0.0.34:8080/", "http://:pw@127.0.0.34:8080/health"},
      {"http://u:p@ss@nas/", "http://u:p@ss@nas/health"},
      {"http://u@nas/", "http://u@nas/health"},
      {"http://@nas/", "http://@nas/health"},
      {"http://:pw@/", "parse \"http://:xxxxx@/\": missing host"},
      {"http://u:pw@:8080/", "parse \"http://u:xxxxx@:8080/\": missing host"},
      {"http://u:pw@h st/", "parse \"http://u:xxxxx@h st/\": invalid character \" \" in host name"},
      {"http://:8080/", "parse \"http://:8080/\": missing host"},
  };
  for (const auto& c : cases) {
    auto request = NewGetHealthRequest(c.server);
    // Comparing either the URL or the error against the same string makes an unexpected success or
    // failure show up as a mismatch.
    EXPECT_EQ(request ? request->url : request.error().message(), c.url) << c.server;
  }
}

// NewClient adds a missing trailing slash, so the server may be written either way, and an empty
// server becomes "/". Options run in order, and the first failure is returned.
TEST(DeviceManagementClient, NewClientNormalisesTheServerAndAppliesOptionsInOrder) {
  FakeTransport fake;
  for (auto [given, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {"http://h/v1/device_management", "http://h/v1/device_management/"},
           {"http://h/v1/device_management/", "http://h/v1/device_management/"},
           {"", "/"}}) {
    // The transport is set in each case so that no real HTTP client is needed.
    auto client = NewClient(given, {WithHTTPClient(fake.Transport())});
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client->Server, want);
  }

  int applied = 0;
  ClientOption count = [&](Client&) -> Result<void> {
    ++applied;
    return Ok();
  };
  ClientOption fail = [](Client&) -> Result<void> { return Fail("option refused"); };
  // The option list is count, fail, count; the failure stops the loop before the second count
  // runs.
  auto client = NewClientWithResponses("http://h/", {count, fail, count});
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().message(), "option refused");
  // Only the first option ran; one is 1, so a second count would show as 2.
  EXPECT_EQ(applied, 1);
}

// Client-level editors run before per-call editors, so the per-call one sees the header the client
// one set. The fake records the request actually sent, context included.
TEST(DeviceManagementClient, RunsClientEditorsThenCallEditorsAndSendsWithTheContext) {
  FakeTransport fake;
  fake.Register(REST("GET", "/v1/device_management/devices/fan-1"),
                JSONResponse(200, R"({"data":{"id":"fan-1","state":"online"}})"));
  std::vector<std::string> order;
  auto client = NewClientWithResponses(
      "http://127.0.0.1/v1/device_management",
      {WithHTTPClient(fake.Transport()),
       WithRequestEditorFn([&](const http::Context&, http::Request& r) -> Result<void> {
         order.push_back("client");
         r.headers.Set("Authorization", "Bearer t0k3n");
         return Ok();
       })});
  ASSERT_TRUE(client.has_value());
  // A cancellable context lets the test show later that the recorded request carries this same
  // context.
  auto ctx = http::Context::Background().WithCancel();
  RequestEditorFn call_editor = [&](const http::Context&, http::Request& r) -> Result<void> {
    // Records the Authorization value it sees, which proves the client editor already ran on the
    // same request.
    order.push_back("call:" + r.headers.Get("Authorization"));
    return Ok();
  };
  auto response = client->GetDeviceWithResponse(ctx, "fan-1", {call_editor});
  ASSERT_TRUE(response.has_value()) << response.error().message();
  ASSERT_TRUE(response->JSON200.has_value());
  EXPECT_EQ(response->JSON200->Data.Id, "fan-1");
  EXPECT_EQ(response->StatusCode(), 200);
  EXPECT_EQ(order, (std::vector<std::string>{"client", "call:Bearer t0k3n"}));

  auto sent = fake.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].headers.Get("Authorization"), "Bearer t0k3n");
  // Cancelling after the call and then finding the recorded request's context done shows the
  // caller's context was attached, not a fresh background one.
  ctx.Cancel();
  EXPECT_TRUE(sent[0].context.Done()) << "the caller's context travels with the request";
}

TEST(DeviceManagementClient, FailingEditorStopsTheRequestBeforeAnyTraffic) {
  // With nothing registered, any request that reached the fake would show up in Requests().
  FakeTransport fake;  // no stubs: any request would fail the test
  bool later_ran = false;
  auto client = NewClientWithResponses(
      "http://127.0.0.1/v1/device_management",
      {WithHTTPClient(fake.Transport()),
       WithRequestEditorFn([](const http::Context&, http::Request&) -> Result<void> {
         // The error text is expected to come back to the caller unchanged.
         return Fail("no token for profile");
       })});
  ASSERT_TRUE(client.has_value());
  RequestEditorFn later = [&](const http::Context&, http::Request&) -> Result<void> {
    later_ran = true;
    return Ok();
  };
  auto response = client->GetHealthWithResponse(http::Context::Background(), {later});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message(), "no token for profile");
  // The per-call editor is skipped because the client editor failed first.
  EXPECT_FALSE(later_ran);
  EXPECT_TRUE(fake.Requests().empty());
}

// A transport error, a bad server and an unencodable body each surface through the WithResponse
// call with their original message.
TEST(DeviceManagementClient, TransportAndBuildErrorsPassThroughUnchanged) {
  FakeTransport fake;
  fake.Register(REST("GET", "/v1/device_management/events"),
                testsupport::TransportError("dial tcp 127.0.0.1:80: connection refused"));
  auto client = NewClientWithResponses("http://127.0.0.1/v1/device_management",
                                       {WithHTTPClient(fake.Transport())});
  auto response = client->GetEventsWithResponse(http::Context::Background(), std::nullopt);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message(), "dial tcp 127.0.0.1:80: connection refused");

  // NewClient accepts a server with no scheme and only appends the slash; the failure appears when
  // a request is built, and the message names "no-scheme/".
  auto bad = NewClientWithResponses("no-scheme", {WithHTTPClient(fake.Transport())});
  ASSERT_TRUE(bad.has_value());
  auto built = bad->GetHealthWithResponse(http::Context::Background());
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(), R"(parse "no-scheme/": missing protocol scheme)");

  // NaN has no JSON form, so encoding the command fails, and the error names the member 'n'.
  DeviceCommand unencodable{"x", Object{{"n", std::nan("")}}};
  auto command = client->ExecuteDeviceCommandWithResponse(http::Context::Background(), "fan-1",
                                                          std::nullopt, unencodable);
  ASSERT_FALSE(command.has_value());
  EXPECT_TRUE(command.error().message().starts_with("error marshaling 'n': "));
}

// Each stub matches one method and path, queries included, so a wrong method or path for any
// operation would leave its typed field empty.
TEST(DeviceManagementClient, SendsEveryOperationToItsPath) {
  FakeTransport fake;
  const std::string base = "/v1/device_management";
  fake.Register(REST("GET", base + "/devices?capability=settings"), JSONResponse(200, "{}"));
  fake.Register(REST("POST", base + "/devices/fan-1/commands"), JSONResponse(202, "{}"));
  fake.Register(REST("GET", base + "/devices/fan-1/settings"), JSONResponse(200, "{}"));
  fake.Register(REST("PATCH", base + "/devices/fan-1/settings"), JSONResponse(200, "{}"));
  fake.Register(REST("GET", base + "/devices/fan-1/telemetry"), JSONResponse(200, "{}"));
  fake.Register(REST("GET", base + "/devices/fan-1/telemetry/history?limit=5"),
                JSONResponse(200, "{}"));
  fake.Register(REST("DELETE", base + "/operations/op-1"), JSONResponse(200, "{}"));
  fake.Register(REST("GET", base + "/operations/op-1"), JSONResponse(200, "{}"));
  fake.Register(REST("GET", base + "/settings/schemas/s"), JSONResponse(200, "{}"));
  fake.Register(REST("GET", base + "/telemetry/schemas/t"), JSONResponse(200, "{}"));
  // The server has no trailing slash here; NewClientWithResponses normalises it, which keeps the
  // paths under /v1/device_management.
  auto c = NewClientWithResponses("http://127.0.0.1" + base, {WithHTTPClient(fake.Transport())});
  ASSERT_TRUE(c.has_value());
  auto ctx = http::Context::Background();
  EXPECT_TRUE(c->GetDevicesWithResponse(ctx, GetDevicesParams{.Capability = "settings"})->JSON200);
  // The command endpoint answers 202, so the typed field checked here is JSON202 rather than
  // JSON200.
  EXPECT_TRUE(
      c->ExecuteDeviceCommandWithResponse(ctx, "fan-1", std::nullopt, {"self-test", {}})->JSON202);
  EXPECT_TRUE(c->GetDeviceSettingsWithResponse(ctx, "fan-1")->JSON200);
  EXPECT_TRUE(
      c->PatchDeviceSettingsWithBodyWithResponse(ctx, "fan-1", "application/json", "{}")->JSON200);
  EXPECT_TRUE(c->GetDeviceTelemetryWithResponse(ctx, "fan-1")->JSON200);
  EXPECT_TRUE(c->GetDeviceTelemetryHistoryWithResponse(ctx, "fan-1",
                                                       GetDeviceTelemetryHistoryParams{.Limit = 5})
                  ->JSON200);
  EXPECT_TRUE(c->CancelOperationWithResponse(ctx, "op-1")->JSON200);
  EXPECT_TRUE(c->GetOperationWithResponse(ctx, "op-1")->JSON200);
  EXPECT_TRUE(c->GetSettingsSchemaWithResponse(ctx, "s")->JSON200);
  EXPECT_TRUE(c->GetTelemetrySchemaWithResponse(ctx, "t")->JSON200);
}

// Builds a response by hand for the parse functions; an empty content type leaves the header out
// entirely, and the status text is just the number.
http::Response Raw(int status, std::string content_type, std::string body) {
  http::Response r;
  r.status_code = status;
  r.status = std::to_string(status);
  if (!content_type.empty()) r.headers.Set("Content-Type", content_type);
  r.body = std::move(body);
  return r;
}

// A typed field is filled only for a status listed for the operation with a JSON content type,
// where parameters and "+json" types also count. Every other answer keeps its raw body and is not
// an error.
TEST(DeviceManagementResponses, TypedFieldOnlyForListedStatusWithJSONContentType) {
  constexpr const char* kDevices = R"({"data":[{"id":"fan-1","state":"online"}]})";
  constexpr const char* kError = R"({"code":"UNAUTHORIZED","message":"token expired"})";

  auto ok = ParseGetDevicesHTTPResponse(Raw(200, "application/json; charset=utf-8", kDevices));
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(ok->JSON200 && ok->JSON200->Data);
  EXPECT_EQ(ok->JSON200->Data->at(0).Id, "fan-1");
  EXPECT_EQ(ok->Body, kDevices);
  // The parser moves the body into Body and leaves the embedded HTTPResponse body empty.
  EXPECT_TRUE(ok->HTTPResponse.body.empty()) << "the body lives in Body only";
  EXPECT_FALSE(ok->JSON401 || ok->JSON500);

  // A "+json" media type counts as JSON, so the 401 error document is decoded into JSON401.
  auto problem = ParseGetDevicesHTTPResponse(Raw(401, "application/problem+json", kError));
  ASSERT_TRUE(problem.has_value());
  ASSERT_TRUE(problem->JSON401.has_value());
  EXPECT_EQ(problem->JSON401->Message, "token expired");
  EXPECT_FALSE(problem->JSON200);

  auto html = ParseGetDevicesHTTPResponse(Raw(200, "text/html", "<html>gateway</html>"));
  ASSERT_TRUE(html.has_value());
  EXPECT_FALSE(html->JSON200);
  EXPECT_EQ(html->Body, "<html>gateway</html>");

  auto upper = ParseGetDevicesHTTPResponse(Raw(200, "Application/JSON", kDevices));
  ASSERT_TRUE(upper.has_value());
  // "Application/JSON" differs only in case, and it leaves JSON200 empty.
  EXPECT_FALSE(upper->JSON200) << "the content-type test is case-sensitive";

  auto no_type = ParseGetDevicesHTTPResponse(Raw(200, "", kDevices));
  ASSERT_TRUE(no_type.has_value());
  EXPECT_FALSE(no_type->JSON200);

  // 418 is not listed for this operation, so its body is never decoded, and invalid JSON does not
  // make the parse fail.
  auto teapot = ParseGetDevicesHTTPResponse(Raw(418, "application/json", "not json at all"));
  ASSERT_TRUE(teapot.has_value()) << "an undocumented status is not an error";
  EXPECT_FALSE(teapot->JSON200 || teapot->JSON401 || teapot->JSON500);
  EXPECT_EQ(teapot->StatusCode(), 418);

  // 202 is not a status whose field is checked here, so JSON200 stays empty even though the body
  // is valid JSON.
  auto accepted = ParseGetOperationHTTPResponse(Raw(202, "application/json", R"({"data":{}})"));
  ASSERT_TRUE(accepted.has_value());
  EXPECT_FALSE(accepted->JSON200);

  auto command = ParseExecuteDeviceCommandHTTPResponse(
      Raw(202, "application/json", R"({"data":{"id":"op-1","state":"pending"}})"));
  ASSERT_TRUE(command.has_value() && command->JSON202);
  EXPECT_EQ(command->JSON202->Data.Id, "op-1");

  auto conflict = ParsePatchDeviceSettingsHTTPResponse(Raw(
      409, "application/json",
      R"({"code":"SETTINGS_VERSION_CONFLICT","message":"m","details":{"current_resource_version":"8"}})"));
  ASSERT_TRUE(conflict.has_value() && conflict->JSON409);
  // Details is a map of string values keyed by name, read here by key.
  EXPECT_EQ(conflict->JSON409->Details->at("current_resource_version"), "8");

  auto health = ParseGetHealthHTTPResponse(Raw(200, "application/json", R"({"message":"ok"})"));
  ASSERT_TRUE(health.has_value() && health->JSON200);
  EXPECT_EQ(health->JSON200->Message, "ok");
}

// A listed status with a JSON content type commits the parser to decoding, so malformed or
// mistyped JSON makes the whole parse fail.
TEST(DeviceManagementResponses, UndecodableDocumentedAnswerIsAnError) {
  auto malformed = ParseGetDevicesHTTPResponse(Raw(200, "application/json", R"({"data":[)"));
  ASSERT_FALSE(malformed.has_value());
  EXPECT_TRUE(malformed.error().message().starts_with("json: parse error"))
      << malformed.error().message();

  auto bad_event = ParseGetEventsHTTPResponse(
      Raw(200, "application/json", R"({"data":[{"name":"a","properties":{"n":1}}]})"));
  ASSERT_FALSE(bad_event.has_value());
  // The error gives the path of the bad value, with array index and map key, and says what was
  // expected and what was found.
  EXPECT_EQ(bad_event.error().message(),
            R"(json: GetEventsResponse.data[0].properties["n"]: expected string, got number 1)");

  auto telemetry = ParseGetDeviceTelemetryHTTPResponse(
      Raw(200, "application/json", R"({"data":{"metrics":{"t":1e39}}})"));
  EXPECT_FALSE(telemetry.has_value());

  // 404 is documented for this operation, so its error body is decoded too, and "oops" fails to
  // decode.
  auto bad_error = ParseGetDeviceHTTPResponse(Raw(404, "application/json", "oops"));
  EXPECT_FALSE(bad_error.has_value()) << "error answers are decoded too when documented";
}

}  // namespace
}  // namespace tarn::api::device_management
