/*
 * Checks the client side of login and token refresh against a local fake user service. It covers
 * how answers in various JSON forms and statuses become a token triple or an error message, and
 * what request body is sent. It also checks that transport errors and redirects neither carry nor
 * forward credentials. Two helpers are tested as well: one unwraps a data envelope, and one maps a
 * Unix time of zero to an unknown time. Each table test sets the fake answer for a path, calls
 * through the real HTTP client and compares the outcome.
 */
#include "tokens/credentials.h"

#include <gtest/gtest.h>

#include "core/rfc3339.h"
#include "http/status_text.h"
#include "http/transport.h"
#include "tests/support/fake_server.h"

namespace tarn::tokens {
namespace {

using testsupport::FakeServer;

constexpr int64_t kNewYear2026 = 1767225600;  // 2026-01-01T00:00:00Z

// The real HTTP clients, with no proxy whatever the test's environment says.
http::ClientPtr directCurlClient(bool insecure) { return http::New(insecure, {}); }

// A user service on a free loopback port whose login and refresh answer with a fixed status
// and body.
class UserServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port; URL() then gives the address the tests call.
    auto server = FakeServer::Start("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
  }
  void Answer(const std::string& path, int status, const std::string& body) {
    // Each loop iteration registers a new handler for the same path, and the tables expect the
    // latest one to answer. The lambda copies status and body because it runs after Answer has
    // returned.
    server_->Handle("POST", path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  std::unique_ptr<FakeServer> server_;
};

// Either the expected token triple or the expected error text.
struct Expected {
  std::string access, refresh;
  Time expires;
  std::string error;
};

void ExpectOutcome(const Result<RefreshedTokens>& got, const Expected& want,
                   const std::string& label) {
  if (!want.error.empty()) {
    // The streamed text is evaluated only when the assertion fails, that is, when got holds a
    // value, so the dereference happens only then. Likewise, got.error() below runs only when got
    // holds an error.
    ASSERT_FALSE(got.has_value()) << label << ": got token " << got->AccessToken;
    EXPECT_EQ(got.error().message(), want.error) << label;
    return;
  }
  ASSERT_TRUE(got.has_value()) << label << ": " << got.error().message();
  EXPECT_EQ(got->AccessToken, want.access) << label;
  EXPECT_EQ(got->RefreshToken, want.refresh) << label;
  EXPECT_EQ(got->ExpiresAt, want.expires) << label;
}

TEST_F(UserServiceTest, LoginAnswers) {
  struct Case {
    std::string label;
    int status;
    std::string body;
    Expected want;
  } cases[] = {
      {"full form in envelope",
       200,
       R"({"data":{"token":{"access_token":"a1","refresh_token":"r1","expires_at":1767225600},)"
       R"("user":{"username":"admin"}}})",
       {"a1", "r1", Time::FromUnix(kNewYear2026)}},
      {"bare form without envelope", 200, R"({"token":"bare"})", {"bare", "", Time{}}},
      {"null data falls back to the top level",
       200,
       R"({"data":null,"token":"top"})",
       {"top", "", Time{}}},
      {"expires_at 0 is unknown",
       200,
       R"({"data":{"token":{"access_token":"a","refresh_token":"r","expires_at":0}}})",
       {"a", "r", Time{}}},
      {"expires_at missing is unknown",
       200,
       R"({"token":{"access_token":"a"}})",
       {"a", "", Time{}}},
      {"negative expires_at is before 1970",
       200,
       R"({"token":{"access_token":"a","expires_at":-60}})",
       {"a", "", Time::FromUnix(-60)}},
      {"empty token string", 200, R"({"token":""})", {.error = "login failed: 200 OK"}},
      {"empty access_token in the full form",
       200,
       R"({"token":{"access_token":""}})",
       {.error = "login failed: 200 OK"}},
      {"not JSON", 200, "<html>", {.error = "login failed: 200 OK"}},
      {"message on a 200 without token",
       200,
       R"({"message":"account locked"})",
       {.error = "account locked"}},
      {"201 with valid tokens still fails",
       201,
       R"({"token":"t"})",
       {.error = "login failed: 201 Created"}},
      {"401 with a message",
       401,
       R"({"code":"UNAUTHORIZED","message":"invalid credentials"})",
       {.error = "invalid credentials"}},
      {"401 with an empty body", 401, "", {.error = "login failed: 401 Unauthorized"}},
      {"401 with an empty message",
       401,
       R"({"message":""})",
       {.error = "login failed: 401 Unauthorized"}},
      {"message of the wrong type",
       500,
       R"({"message":42})",
       {.error = "login failed: 500 Internal Server Error"}},
  };
  // Login accepts a token object under data or a bare token string, looked up at the top level
  // when data is missing or null. An expires_at of 0, or none at all, gives an unknown Time, while
  // negative values are kept. Only status 200 with a non-empty access token succeeds; otherwise a
  // non-empty string message becomes the error, and anything else gives login failed with the
  // status and its text.
  for (const auto& c : cases) {
    Answer("/v1/users/login", c.status, c.body);
    auto got = exchangeCredentials(directCurlClient, http::Context::Background(), server_->URL(),
                                   "admin", "pw", false);
    ExpectOutcome(got, c.want, c.label);
  }
  auto sent = server_->Requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].target, "/v1/users/login");
  // The expected body lists password before username, the reverse of the argument order.
  EXPECT_EQ(sent[0].body, R"({"password":"pw","username":"admin"})");
}

TEST_F(UserServiceTest, RefreshAnswers) {
  struct Case {
    std::string label;
    int status;
    std::string body;
    Expected want;
  } cases[] = {
      {"flat form in envelope",
       200,
       R"({"data":{"access_token":"a2","refresh_token":"r2","expires_at":1767225600}})",
       {"a2", "r2", Time::FromUnix(kNewYear2026)}},
      {"only access_token", 200, R"({"access_token":"a3"})", {"a3", "", Time{}}},
      {"login's token form is not a refresh answer",
       200,
       R"({"data":{"token":{"access_token":"a","refresh_token":"r"}}})",
       {.error = "unrecognized refresh response"}},
      {"empty access_token",
       200,
       R"({"access_token":""})",
       {.error = "unrecognized refresh response"}},
      {"wrong member type",
       200,
       R"({"access_token":"a","expires_at":"soon"})",
       {.error = "unrecognized refresh response"}},
      {"401 with a message",
       401,
       R"({"message":"refresh token expired"})",
       {.error = "refresh token expired"}},
      {"503 without a body", 503, "", {.error = "login failed: 503 Service Unavailable"}},
  };
  // Refresh expects the flat form with access_token beside refresh_token, inside data or not. The
  // nested token form, an empty access token or a member of the wrong type all give the same
  // unrecognized message, and failures without a message reuse the login failed wording.
  for (const auto& c : cases) {
    Answer("/v1/users/refresh", c.status, c.body);
    auto got =
        RefreshToken(directCurlClient, http::Context::Background(), server_->URL(), "r-old", false);
    ExpectOutcome(got, c.want, c.label);
  }
  auto sent = server_->Requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].target, "/v1/users/refresh");
  EXPECT_EQ(sent[0].body, R"({"refresh_token":"r-old"})");
}

TEST_F(UserServiceTest, TransportErrorsComeBackUnchangedAndCarryNoSecret) {
  std::string url = server_->URL();
  // Stopping the server makes both calls fail in the transport. The error text must not contain
  // the password or the refresh token.
  server_->Stop();
  auto login = exchangeCredentials(directCurlClient, http::Context::Background(), url, "admin",
                                   "s3cret", false);
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(login.error().message().find("s3cret"), std::string::npos);
  auto refresh =
      RefreshToken(directCurlClient, http::Context::Background(), url, "r-secret", false);
  ASSERT_FALSE(refresh.has_value());
  EXPECT_EQ(refresh.error().message().find("r-secret"), std::string::npos);
}

TEST_F(UserServiceTest, CredentialsAreNotSentOnByARedirect) {
  // Another origin that would gladly take them and answer with tokens.
  auto elsewhere = FakeServer::Start("127.0.0.1", 0);
  ASSERT_TRUE(elsewhere) << elsewhere.error().message();
  (*elsewhere)->Handle("POST", "/take", [](const httplib::Request&, httplib::Response& res) {
    // The answer holds both the refresh form and the login token form, so either call would
    // succeed if it followed the redirect.
    res.set_content(R"({"data":{"access_token":"a","token":{"access_token":"a"}}})",
                    "application/json");
  });
  for (int status : {301, 302, 303, 307, 308}) {
    for (const char* path : {"/v1/users/login", "/v1/users/refresh"}) {
      // status and elsewhere are captured by reference; the handler runs during this iteration's
      // calls, so they still hold the current values.
      server_->Handle("POST", path, [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect((*elsewhere)->URL() + "/take", status);
      });
    }
    auto login = exchangeCredentials(directCurlClient, http::Context::Background(), server_->URL(),
                                     "admin", "s3cret", false);
    auto refresh = RefreshToken(directCurlClient, http::Context::Background(), server_->URL(),
                                "r-secret", false);
    for (const auto* got : {&login, &refresh}) {
      ASSERT_FALSE(got->has_value()) << status;
      EXPECT_EQ(got->error().message(), "refusing to follow a redirect (" + std::to_string(status) +
                                            " " + std::string(http::StatusText(status)) +
                                            ") with credentials");
    }
  }
  // The other origin never received a request, so nothing was forwarded before the refusal.
  EXPECT_TRUE((*elsewhere)->Requests().empty());
}

TEST(UnwrapDataEnvelope, PayloadOrBodyItself) {
  // Nesting beyond the reader's limit is not a document it reads (writing it back would recurse
  // once per level).
  std::string deep = R"({"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Only an object with a non-null data member is unwrapped, and its value comes back as JSON
  // text. Null data, other JSON, text that is not JSON, an empty body and the overly deep document
  // all come back unchanged.
  struct Case {
    std::string body, payload;
  } cases[] = {
      {R"({"data":{"a":1}})", R"({"a":1})"},
      {R"({"data":"text"})", R"("text")"},
      {R"({"data":[1,2]})", "[1,2]"},
      {R"({"data":null,"token":"t"})", R"({"data":null,"token":"t"})"},
      {R"({"token":"t"})", R"({"token":"t"})"},
      {"[1]", "[1]"},
      {"not json", "not json"},
      {"", ""},
      {deep, deep},
  };
  // Only the first 40 characters label a failure, which keeps the deep case readable.
  for (const auto& c : cases) {
    EXPECT_EQ(unwrapDataEnvelope(c.body), c.payload) << c.body.substr(0, 40);
  }
}

TEST(UnixOrZero, ZeroIsUnknown) {
  // 0 maps to the zero Time, read as unknown; any other value, negatives included, is an ordinary
  // Unix time.
  EXPECT_TRUE(unixOrZero(0).IsZero());
  EXPECT_EQ(FormatRFC3339(unixOrZero(kNewYear2026)), "2026-01-01T00:00:00Z");
  EXPECT_EQ(FormatRFC3339(unixOrZero(-1)), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace tarn::tokens
