/*
 * Checks the portal client: where its base URL comes from, reading the latest version, and
 * fetching files. BaseFromEnv reads TARNCTL_PORTAL through an injected lookup. Latest and Fetch
 * each send one GET through the shared http::Client with a body limit of kMaxBody and a deadline
 * of kRequestTimeout. Errors name the method, URL and status, or pass the transport error on
 * unchanged.
 */
#include "portal/portal.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/fake_transport.h"

namespace tarn::portal {
namespace {

using testsupport::FakeTransport;
using testsupport::REST;
using testsupport::StringResponse;

// Builds a lookup over a fixed map, so an unset variable (nullopt) and a variable set to empty can
// be told apart.
Getenv env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Builds a portal client over the fake transport; the base defaults to the local test address.
Client clientFor(FakeTransport& fake, std::string base = "http://127.0.0.1:8080") {
  return Client(std::make_shared<const http::Client>(http::Client{fake.Transport()}),
                std::move(base));
}

TEST(PortalTest, BaseComesFromTheEnvironmentWithoutTrailingSlashes) {
  // Unset and empty both fall back to kDefaultBase, and every trailing slash is dropped, "//"
  // included.
  EXPECT_EQ(BaseFromEnv(env({})), kDefaultBase);
  EXPECT_EQ(BaseFromEnv(env({{"TARNCTL_PORTAL", ""}})), kDefaultBase);
  EXPECT_EQ(BaseFromEnv(env({{"TARNCTL_PORTAL", "http://127.0.0.1:8080//"}})),
            "http://127.0.0.1:8080");
  EXPECT_EQ(BaseFromEnv(env({{"TARNCTL_PORTAL", "https://mirror/tarn"}})), "https://mirror/tarn");
  // The default base uses https and has no trailing slash to strip.
  EXPECT_TRUE(std::string_view(kDefaultBase).starts_with("https://")) << kDefaultBase;
  EXPECT_FALSE(std::string_view(kDefaultBase).ends_with("/")) << kDefaultBase;
}

TEST(PortalTest, LatestTrimsTheVersionAndAsksOnceWithALimitAndADeadline) {
  FakeTransport fake;
  // The blanks and the blank trailing line around the version are trimmed away.
  fake.Register(REST("GET", "http://127.0.0.1:8080/dl/latest.txt"),
                StringResponse(200, "text/plain", " 0.2.8\n  \n"));
  auto latest = clientFor(fake).Latest(http::Context::Background());
  ASSERT_TRUE(latest) << latest.error().message();
  EXPECT_EQ(*latest, "0.2.8");

  auto sent = fake.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // Latest sends no header fields at all.
  EXPECT_TRUE(sent[0].headers.Fields().empty());
  EXPECT_EQ(sent[0].body_limit, kMaxBody);
  // The deadline is set before the request goes out, so the time left lies within 60 seconds below
  // kRequestTimeout; the margin allows for a slow run.
  auto left = sent[0].context.Remaining();
  ASSERT_TRUE(left.has_value());
  EXPECT_GT(*left, kRequestTimeout - std::chrono::seconds(60));
  EXPECT_LE(*left, kRequestTimeout);
}

TEST(PortalTest, EmptyLatestFileGivesAnEmptyVersion) {
  FakeTransport fake;
  // A lone newline trims to "", and Latest returns that as a success rather than an error.
  fake.Register(REST("GET", "/dl/latest.txt"), StringResponse(200, "text/plain", "\n"));
  auto latest = clientFor(fake).Latest(http::Context::Background());
  ASSERT_TRUE(latest) << latest.error().message();
  EXPECT_EQ(*latest, "");
}

TEST(PortalTest, FailuresNameTheUrlAndStatusOrPassTheTransportErrorOn) {
  FakeTransport fake;
  fake.Register(REST("GET", "/dl/latest.txt"), StringResponse(404, "text/plain", "not here"));
  fake.Register(REST("GET", "/dl/v1/checksums.txt"), StringResponse(500, "text/plain", ""));
  fake.Register(REST("GET", "/skill.tar.gz"),
                testsupport::TransportError("Get \"http://127.0.0.1:8080/skill.tar.gz\": "
                                            "context deadline exceeded"));
  Client portal = clientFor(fake);
  auto ctx = http::Context::Background();

  auto latest = portal.Latest(ctx);
  ASSERT_FALSE(latest);
  // Latest adds "resolve latest version: " before the GET error, while Fetch below adds nothing.
  EXPECT_EQ(latest.error().message(),
            "resolve latest version: GET http://127.0.0.1:8080/dl/latest.txt: 404 Not Found");
  auto sums = portal.Fetch(ctx, portal.Base() + "/dl/v1/checksums.txt");
  ASSERT_FALSE(sums);
  EXPECT_EQ(sums.error().message(),
            "GET http://127.0.0.1:8080/dl/v1/checksums.txt: 500 Internal Server Error");
  auto skill = portal.Fetch(ctx, portal.Base() + "/skill.tar.gz");
  ASSERT_FALSE(skill);
  // A transport error reaches the caller with its text unchanged.
  EXPECT_EQ(skill.error().message(),
            "Get \"http://127.0.0.1:8080/skill.tar.gz\": context deadline exceeded");
}

TEST(PortalTest, BodyIsCutAtTheLimitWithoutAnError) {
  FakeTransport fake;
  fake.Register(REST("GET", "/skill.tar.gz"),
                StringResponse(200, "application/gzip", std::string(kMaxBody + 10, 'z')));
  Client portal = clientFor(fake);
  auto body = portal.Fetch(http::Context::Background(), portal.Base() + "/skill.tar.gz");
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(body->size(), kMaxBody);
}

}  // namespace
}  // namespace tarn::portal
