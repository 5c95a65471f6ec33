#include "http/trace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/fake_transport.h"

namespace tarn::http {
namespace {

using testsupport::FakeTransport;

// Every reading of the clock is 1.5 ms after the one before.
Tracer::Clock steppingClock() {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now] {
    *now += std::chrono::microseconds(1500);
    return *now;
  };
}

struct Traced {
  std::string trace;
  Result<Response> response;
};

Traced exchange(int level, const Request& request, testsupport::Responder responder) {
  FakeTransport fake;
  fake.Register(testsupport::AnyRequest(), std::move(responder));
  std::ostringstream out;
  auto tracer = std::make_shared<const Tracer>(level, &out, steppingClock());
  TracingTransport transport(fake.Transport(), tracer);
  Result<Response> response = transport.RoundTrip(request);
  return {out.str(), std::move(response)};
}

Request request(std::string method, std::string url, std::optional<std::string> body = {}) {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.body = std::move(body);
  return r;
}

TEST(TraceTest, OneLinePerExchangeAndTheAnswerPassedOnUnchanged) {
  struct Case {
    const char* name;
    Request request;
    testsupport::Responder responder;
    std::string trace;
  } cases[] = {
      {"ok", request("GET", "http://h:8080/v1/device_management/devices?kind=fan"),
       testsupport::JSONResponse(200, R"({"data":[]})"),
       "debug: GET http://h:8080/v1/device_management/devices?kind=fan -> 200 OK (1.5ms, 11 "
       "bytes)\n"},
      {"body and an error status", request("PATCH", "http://h/v1/x", std::string(R"({"a":1})")),
       testsupport::JSONResponse(409, "{}"),
       "debug: PATCH http://h/v1/x (7 bytes) -> 409 Conflict (1.5ms, 2 bytes)\n"},
      {"no answer", request("GET", "http://h/v1/x"),
       testsupport::TransportError("Get \"http://h/v1/x\": connection refused"),
       "debug: GET http://h/v1/x -> error: Get \"http://h/v1/x\": connection refused (1.5ms)\n"},
  };
  for (const auto& c : cases) {
    Traced got = exchange(1, c.request, c.responder);
    EXPECT_EQ(got.trace, c.trace) << c.name;
    Traced plain{"", c.responder(c.request)};
    ASSERT_EQ(got.response.has_value(), plain.response.has_value()) << c.name;
    if (got.response) {
      EXPECT_EQ(got.response->status, plain.response->status) << c.name;
      EXPECT_EQ(got.response->body, plain.response->body) << c.name;
    }
  }
}

TEST(TraceTest, HeadersAtLevelTwoWithEveryCredentialHidden) {
  Request r = request("POST", "https://admin:hunter2@h/v1/users/refresh?access_token=tok1&page=2",
                      std::string(R"({"refresh_token":"ref1"})"));
  r.headers.Set("Authorization", "tok2");
  r.headers.Set("Content-Type", "application/json");
  r.headers.Set("X-Auth-Token", "tok3");
  r.headers.Set("Cookie", "session=tok4");
  auto responder = [](const Request&) -> Result<Response> {
    Response response;
    response.status_code = 200;
    response.status = "200 OK";
    response.headers.Add("Set-Cookie", "session=tok5");
    response.headers.Add("Content-Type", "application/json");
    response.body = R"({"access_token":"tok6"})";
    return response;
  };
  Traced got = exchange(2, r, responder);
  EXPECT_EQ(got.trace,
            "debug: POST https://admin:xxxxx@h/v1/users/refresh?access_token=xxxxx&page=2 (24 "
            "bytes) -> 200 OK (1.5ms, 23 bytes)\n"
            "debug:   > Authorization: xxxxx\n"
            "debug:   > Content-Type: application/json\n"
            "debug:   > X-Auth-Token: xxxxx\n"
            "debug:   > Cookie: xxxxx\n"
            "debug:   < Set-Cookie: xxxxx\n"
            "debug:   < Content-Type: application/json\n");
  for (const char* secret : {"hunter2", "tok1", "tok2", "tok3", "tok4", "tok5", "tok6", "ref1"}) {
    EXPECT_EQ(got.trace.find(secret), std::string::npos) << secret;
  }
  // The request itself still carries what it was given.
  EXPECT_EQ(r.headers.Get("Authorization"), "tok2");
}

TEST(TraceTest, WithTraceWrapsOnlyWhenTracing) {
  FakeTransport fake;
  auto client = std::make_shared<const Client>(Client{fake.Transport()});
  EXPECT_EQ(WithTrace(client, nullptr), client);
  std::ostringstream out;
  ClientPtr traced = WithTrace(client, std::make_shared<const Tracer>(1, &out));
  auto* layer = dynamic_cast<TracingTransport*>(traced->transport.get());
  EXPECT_NE(layer, nullptr);
}

}  // namespace
}  // namespace tarn::http
