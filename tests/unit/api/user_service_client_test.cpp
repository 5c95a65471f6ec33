/*
 * Checks the user service client against a FakeTransport that answers registered method and URL
 * pairs and records every request it is handed. NewClient takes that transport through
 * WithHTTPClient. Each call builds a request and runs it through the request editors before
 * sending it, so a failing editor leaves the recorded list empty. The body builders are also
 * called on their own, with no client, to check the URL, method and Content-Type they produce.
 */
#include <gtest/gtest.h>

#include "api/user_service/client.h"
#include "tests/support/fake_transport.h"

namespace tarn::api::user_service {
namespace {

using testsupport::FakeTransport;
using testsupport::JSONResponse;
using testsupport::REST;

TEST(UserServiceClient, SendsLoginRefreshAndCurrentUser) {
  FakeTransport fake;
  fake.Register(REST("POST", "http://10.0.0.75:8080/v1/users/login"), JSONResponse(200, "{}"));
  fake.Register(REST("POST", "http://10.0.0.75:8080/v1/users/refresh"), JSONResponse(200, "{}"));
  fake.Register(REST("GET", "http://10.0.0.75:8080/v1/users/current"), JSONResponse(401, "{}"));
  auto client = NewClient("http://10.0.0.75:8080/v1/users", {WithHTTPClient(fake.Transport())});
  ASSERT_TRUE(client.has_value());
  // The server is stored with a trailing slash added, the base form that the request builders
  // below are also given.
  EXPECT_EQ(client->Server, "http://10.0.0.75:8080/v1/users/");
  auto ctx = http::Context::Background();

  // The quote in the password checks JSON escaping: sent[0].body must carry it as \" inside the
  // string.
  auto login = client->LoginUser(ctx, {.Password = "p\"w", .Username = "admin"});
  ASSERT_TRUE(login.has_value());
  EXPECT_EQ(login->status_code, 200);
  auto refresh = client->RefreshUserToken(ctx, {.RefreshToken = "r-1"});
  ASSERT_TRUE(refresh.has_value());
  RequestEditorFn bearer = [](const http::Context&, http::Request& r) -> Result<void> {
    r.headers.Set("Authorization", "Bearer a-1");
    return Ok();
  };
  auto current = client->GetCurrentUser(ctx, {bearer});
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->status_code, 401) << "a refusal is a response, not an error";

  auto sent = fake.Requests();
  ASSERT_EQ(sent.size(), 3u);
  // The body follows the field order of the request struct, password then username, with the quote
  // escaped.
  EXPECT_EQ(sent[0].body, R"({"password":"p\"w","username":"admin"})");
  EXPECT_EQ(sent[0].headers.Get("Content-Type"), "application/json");
  EXPECT_FALSE(sent[0].headers.Find("Authorization").has_value());
  EXPECT_EQ(sent[1].body, R"({"refresh_token":"r-1"})");
  EXPECT_EQ(sent[1].headers.Get("Content-Type"), "application/json");
  // The GET has no body at all rather than an empty one, and the bearer header comes only from the
  // editor passed to this call, which login never got.
  EXPECT_FALSE(sent[2].body.has_value());
  EXPECT_EQ(sent[2].headers.Get("Authorization"), "Bearer a-1");
}

TEST(UserServiceClient, EditorErrorsStopTheRequest) {
  FakeTransport fake;
  auto client =
      NewClient("http://10.0.0.75/v1/users",
                {WithHTTPClient(fake.Transport()),
                 WithRequestEditorFn([](const http::Context&, http::Request&) -> Result<void> {
                   return Fail("editor failed");
                 })});
  ASSERT_TRUE(client.has_value());
  // An editor given to NewClient runs on every call, and its error comes back unchanged, before
  // the transport sees anything.
  auto login = client->LoginUser(http::Context::Background(), {"p", "u"});
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().message(), "editor failed");
  EXPECT_TRUE(fake.Requests().empty());
}

TEST(UserServiceClient, BuildersWithBodyKeepTheCallersBytes) {
  // The WithBody builders take the content type and bytes as given, with no JSON encoding.
  auto request = NewLoginUserRequestWithBody("http://h/v1/users/", "text/plain", "raw");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->url, "http://h/v1/users/login");
  EXPECT_EQ(request->headers.Get("Content-Type"), "text/plain");
  EXPECT_EQ(request->body, "raw");
  auto current = NewGetCurrentUserRequest("http://h/v1/users/");
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->method, "GET");
  EXPECT_EQ(current->url, "http://h/v1/users/current");
}

}  // namespace
}  // namespace tarn::api::user_service
