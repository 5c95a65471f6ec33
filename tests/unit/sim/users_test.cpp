/*
 * Drives the simulated user service through Handle and Authenticate with a hand-moved clock and a
 * counting token generator, so token strings and expiry instants are predictable. Tests move now_
 * between calls to land just before, and exactly on, each lifetime boundary.
 */
#include "sim/users.h"

#include <gtest/gtest.h>

namespace tarn::sim {
namespace {

using nlohmann::json;

class UsersTest : public ::testing::Test {
 protected:
  // Tokens come out as t1, t2, and so on in issue order; a login issues the access token before
  // the refresh token, so the first login yields t1 and t2.
  UsersTest()
      : users_({{"admin", "pw", "admin"}}, TokenPolicy{60, 600}, ManualClock(&now_),
               [this] { return "t" + std::to_string(++issued_); }) {}

  Reply post(const std::string& path, const json& body) {
    Request r;
    r.method = "POST";
    r.body = body.dump();
    return users_.Handle(r, path);
  }
  AuthState auth(const std::string& header) {
    Request r;
    if (!header.empty()) r.headers["authorization"] = header;
    return users_.Authenticate(r);
  }

  // Keep now_ and issued_ declared before users_: members initialize in declaration order, and
  // users_ is built holding a pointer to now_ and a lambda that bumps issued_.
  Nanos now_ = 1'800'000'000 * kSecond;
  int issued_ = 0;
  UserService users_;
};

TEST_F(UsersTest, LoginIssuesTokensThatExpireAfterTheirLifetime) {
  Reply login = post("/login", {{"username", "admin"}, {"password", "pw"}});
  ASSERT_EQ(login.status, 200);
  json token = json::parse(login.body)["data"]["token"];
  EXPECT_EQ(token,
            (json{{"access_token", "t1"}, {"refresh_token", "t2"}, {"expires_at", 1'800'000'060}}));
  EXPECT_EQ(auth("t1"), AuthState::kValid);
  EXPECT_EQ(auth("Bearer t1"), AuthState::kValid);
  EXPECT_EQ(auth(""), AuthState::kMissing);
  EXPECT_EQ(auth("t2"), AuthState::kInvalid);
  now_ += 59 * kSecond;
  EXPECT_EQ(auth("t1"), AuthState::kValid);
  // The access lifetime is 60 seconds: at 59 seconds t1 still passes, and at exactly 60 it counts
  // as expired.
  now_ += kSecond;
  EXPECT_EQ(auth("t1"), AuthState::kExpired);
}

TEST_F(UsersTest, RefreshRotatesTheRefreshToken) {
  post("/login", {{"username", "admin"}, {"password", "pw"}});
  now_ += 120 * kSecond;
  Reply refreshed = post("/refresh", {{"refresh_token", "t2"}});
  ASSERT_EQ(refreshed.status, 200);
  json data = json::parse(refreshed.body)["data"];
  EXPECT_EQ(data["access_token"], "t3");
  EXPECT_EQ(data["refresh_token"], "t4");
  EXPECT_EQ(data["expires_at"], 1'800'000'180);
  EXPECT_EQ(auth("t3"), AuthState::kValid);
  EXPECT_EQ(post("/refresh", {{"refresh_token", "t2"}}).status, 401);  // spent
  // t4 was issued 120 seconds in, so 600 more seconds reaches its 600-second refresh lifetime
  // exactly.
  now_ += 600 * kSecond;
  Reply late = post("/refresh", {{"refresh_token", "t4"}});
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(json::parse(late.body)["message"], "refresh token expired");
}

TEST_F(UsersTest, WrongCredentialsAndExpireAll) {
  for (const json& body : {json{{"username", "admin"}, {"password", "no"}},
                           json{{"username", "root"}, {"password", "pw"}}, json::object()}) {
    Reply r = post("/login", body);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(json::parse(r.body)["message"], "invalid credentials");
  }
  post("/login", {{"username", "admin"}, {"password", "pw"}});
  // false ends access tokens only, so t2 still refreshes; true also ends the t4 that this refresh
  // issued.
  users_.ExpireAll(false);
  EXPECT_EQ(auth("t1"), AuthState::kExpired);
  EXPECT_EQ(post("/refresh", {{"refresh_token", "t2"}}).status, 200);
  users_.ExpireAll(true);
  EXPECT_EQ(post("/refresh", {{"refresh_token", "t4"}}).status, 401);
}

}  // namespace
}  // namespace tarn::sim
