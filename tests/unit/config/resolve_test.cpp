/*
 * Tests ResolveProfiles, which turns the configuration file, the --host/--token/--profile options
 * and TARN_* values passed in ResolveOptions into a list of Config entries. Tokens close to expiry
 * are renewed through a RefreshFunc and the renewed tokens are saved back. The fixture gives each
 * test a mkdtemp home and a fixed clock; its Resolve helper fills in config_path and the clock,
 * and Recorder logs each renewal. The tests cover precedence (flags over environment over
 * profile), profile-list parsing and errors, the renewal margin, parallel renewals bounded by the
 * parallel option, and the host-text helpers NormalizeHost, Hostname and HostWithDiscoveredPort.
 */
#include "config/resolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "config/file.h"
#include "config/host.h"

namespace tarn::config {
namespace {

namespace fs = std::filesystem;

// A configuration file in a scratch home, no TARN_* variables unless a test gives them, and a
// fixed clock.
class ResolveTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the template in place, so home_ copies the created directory's name before
  // tmpl goes out of scope.
  void SetUp() override {
    char tmpl[] = "/tmp/tarn-resolve-XXXXXX";
    home_ = mkdtemp(tmpl);
    path_ = Path(home_);
  }
  // Removes the whole scratch home, including any second configuration created under it.
  void TearDown() override { fs::remove_all(home_); }

  // Writes a fresh configuration with the given current profile and profiles, replacing whatever
  // an earlier call saved.
  void SaveProfiles(std::string current, std::map<std::string, Profile> profiles) {
    File f;
    f.Current = std::move(current);
    f.Profiles = std::move(profiles);
    ASSERT_TRUE(f.Save(path_));
  }

  // ResolveProfiles with this test's file and, unless the options bring their own, its clock.
  Result<std::vector<Config>> Resolve(const RefreshFunc& refresh, ResolveOptions options) {
    options.config_path = path_;
    // Options that bring their own now keep it; otherwise the lambda reads now_ at call time, so a
    // later change to now_ still moves the clock.
    if (!options.now) options.now = [this] { return now_; };
    return ResolveProfiles(http::Context::Background(), refresh, options);
  }

  // A refresh function that records its calls and hands out "new-<n>" tokens.
  RefreshFunc Recorder() {
    return [this](const http::Context&, const std::string& host, const std::string& rt,
                  bool insecure) -> Result<RefreshedTokens> {
      calls_.push_back(host + " " + rt + (insecure ? " insecure" : ""));
      // The token number is the count of calls so far, so the first renewal yields new-1; the new
      // expiry is one hour after now_.
      return RefreshedTokens{"new-" + std::to_string(calls_.size()), "rt2", now_.AddSeconds(3600)};
    };
  }

  std::string home_, path_;
  Time now_ = Time::FromUnix(1800000000);
  std::vector<std::string> calls_;
};

TEST_F(ResolveTest, EmptyConfigurationGivesTheLoopbackDefault) {
  // With no file and no options, the result falls back to the loopback host with no token and no
  // profile.
  auto configs = Resolve(nullptr, {});
  ASSERT_TRUE(configs) << configs.error().message();
  ASSERT_EQ(configs->size(), 1u);
  EXPECT_EQ((*configs)[0].Host, "http://127.0.0.1");
  EXPECT_EQ((*configs)[0].Token, "");
  EXPECT_FALSE((*configs)[0].Insecure);
  EXPECT_EQ((*configs)[0].Profile, "");
}

TEST_F(ResolveTest, PrecedenceOfFlagsEnvironmentAndProfile) {
  Profile office{.Host = "https://10.0.0.7", .Token = "stored", .Insecure = true};
  SaveProfiles("office", {{"office", office}});

  auto plain = Resolve(nullptr, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)[0].Host, "https://10.0.0.7");
  EXPECT_EQ((*plain)[0].Token, "stored");
  EXPECT_TRUE((*plain)[0].Insecure);
  EXPECT_EQ((*plain)[0].Profile, "office");

  auto env =
      Resolve(nullptr, {.insecure = false, .env_host = "10.0.0.8:8080/", .env_token = "from-env"});
  ASSERT_TRUE(env);
  EXPECT_EQ((*env)[0].Host, "http://10.0.0.8:8080");
  EXPECT_EQ((*env)[0].Token, "from-env");
  EXPECT_FALSE((*env)[0].Insecure);
  EXPECT_EQ((*env)[0].Profile, "office");

  // Empty variables count as unset.
  auto empty = Resolve(nullptr, {.env_host = "", .env_token = ""});
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)[0].Host, "https://10.0.0.7");
  EXPECT_EQ((*empty)[0].Token, "stored");

  // Flags beat the environment; repeated trailing slashes are stripped while the given https
  // scheme stays.
  auto flags = Resolve(nullptr, {.host = "https://10.0.0.9:8443//",
                                 .token = "flag",
                                 .env_host = "10.0.0.8",
                                 .env_token = "from-env"});
  ASSERT_TRUE(flags);
  EXPECT_EQ((*flags)[0].Host, "https://10.0.0.9:8443");
  EXPECT_EQ((*flags)[0].Token, "flag");
}

TEST_F(ResolveTest, ProfileListsAndTheirErrors) {
  SaveProfiles("", {{"a", {.Host = "http://a"}}, {"b", {.Host = "http://b"}}});

  // Pieces are trimmed, empty ones are dropped and the repeated a is kept once, giving a then b in
  // the order typed.
  auto list = Resolve(nullptr, {.profile = " a , b,a,,"});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Profile, "a");
  EXPECT_EQ((*list)[1].Profile, "b");

  // A list with no names acts like no --profile, so the current profile is used, which here is
  // none.
  auto comma = Resolve(nullptr, {.profile = ","});
  ASSERT_TRUE(comma);
  EXPECT_EQ((*comma)[0].Profile, "");

  // a,a reduces to one profile, so --host may be combined with it.
  EXPECT_TRUE(Resolve(nullptr, {.host = "http://x", .profile = "a,a"}));

  struct Case {
    ResolveOptions options;
    const char* error;
  } cases[] = {
      {{.host = "http://x", .profile = "a,b"},
       "--host/--token cannot be combined with multiple --profile values (\"a,b\"); each "
       "profile already has its own host and token"},
      {{.token = "t", .profile = "zz,b"},
       "--host/--token cannot be combined with multiple --profile values (\"zz,b\"); each "
       "profile already has its own host and token"},
      {{.profile = "a,zz"}, "no such profile \"zz\" (see \"tarn auth list\")"},
      {{.host = "http://a b"}, "invalid host \"http://a b\""},
  };
  // zz,b fails on the combination with --token before zz is looked up; the lone invalid host fails
  // on its own text.
  for (const auto& c : cases) {
    auto r = Resolve(nullptr, c.options);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
  }

  // A current profile that names no stored profile is an error, not a fallback to the loopback
  // default.
  SaveProfiles("gone", {});
  auto missing = Resolve(nullptr, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no such profile \"gone\" (see \"tarn auth list\")");
}

TEST_F(ResolveTest, RenewsTokensThatExpireWithinFiveMinutesAndSavesOnce) {
  // soon expires 240 seconds after now_, which is inside the renewal margin; later expires after
  // 360 seconds, outside it; unknown has no expiry at all.
  SaveProfiles("soon", {{"soon",
                         {.Host = "http://soon",
                          .Token = "old",
                          .Insecure = true,
                          .RefreshToken = "rt",
                          .TokenExpiresAt = now_.AddSeconds(240)}},
                        {"later",
                         {.Host = "http://later",
                          .Token = "keep",
                          .RefreshToken = "rt",
                          .TokenExpiresAt = now_.AddSeconds(360)}},
                        {"unknown", {.Host = "http://unknown", .RefreshToken = "rt"}}});
  // --host changes the host the command uses but not the host the renewal goes to.
  auto configs = Resolve(Recorder(), {.host = "http://elsewhere", .profile = "soon"});
  ASSERT_TRUE(configs);
  EXPECT_EQ((*configs)[0].Token, "new-1");
  EXPECT_EQ((*configs)[0].Host, "http://elsewhere");
  // The renewal goes to the stored host with the stored insecure flag.
  ASSERT_EQ(calls_, std::vector<std::string>{"http://soon rt insecure"});
  // The new token, refresh token and expiry are all written back to the file.
  auto saved = Load(path_);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Profiles["soon"].Token, "new-1");
  EXPECT_EQ(saved->Profiles["soon"].RefreshToken, "rt2");
  EXPECT_EQ(saved->Profiles["soon"].TokenExpiresAt, now_.AddSeconds(3600));

  calls_.clear();
  auto later = Resolve(Recorder(), {.profile = "later"});
  ASSERT_TRUE(later);
  EXPECT_EQ((*later)[0].Token, "keep");
  EXPECT_TRUE(calls_.empty());

  // No known expiry: renewed on every run.
  EXPECT_TRUE(Resolve(Recorder(), {.profile = "unknown"}));
  // The later run made no call, so the single entry here is the renewal for unknown.
  EXPECT_EQ(calls_.size(), 1u);

  // An environment token disables renewal.
  calls_.clear();
  auto env = Resolve(Recorder(), {.profile = "unknown", .env_token = "env"});
  ASSERT_TRUE(env);
  EXPECT_EQ((*env)[0].Token, "env");
  EXPECT_TRUE(calls_.empty());
}

// With --parallel the renewals overlap (each waits, boundedly, until as many are under way as
// the limit allows), every token is stored, and the first failing alias in the list's order
// decides the error whichever finishes first.
TEST_F(ResolveTest, RenewalsRunUpToTheParallelLimitAtOnce) {
  // Four profiles with a refresh token and no expiry, so each one needs renewal.
  std::map<std::string, Profile> profiles;
  for (const char* alias : {"a", "b", "c", "d"}) {
    profiles[alias] = {.Host = std::string("http://") + alias, .RefreshToken = "rt"};
  }
  SaveProfiles("a", profiles);
  for (int limit : {1, 2, 4}) {
    std::mutex mu;
    std::condition_variable cv;
    // in_flight counts the refreshes under way, and most keeps its peak.
    int in_flight = 0, most = 0;
    RefreshFunc overlapping = [&](const http::Context&, const std::string& host, const std::string&,
                                  bool) -> Result<RefreshedTokens> {
      std::unique_lock lock(mu);
      most = std::max(most, ++in_flight);
      cv.notify_all();
      // Each call waits until the peak reaches the limit. With limit n, the first n calls must
      // overlap to finish before the five-second timeout, and more than n at once would push most
      // past the limit.
      cv.wait_for(lock, std::chrono::seconds(5), [&] { return most >= limit; });
      --in_flight;
      return RefreshedTokens{"new-" + host.substr(7), "rt2", now_.AddSeconds(3600)};
    };
    // Results follow the list order d,c,b,a, not the order in which renewals finish.
    auto configs = Resolve(overlapping, {.profile = "d,c,b,a", .parallel = limit});
    ASSERT_TRUE(configs) << configs.error().message();
    EXPECT_EQ(most, limit);
    ASSERT_EQ(configs->size(), 4u);
    EXPECT_EQ((*configs)[0].Token, "new-d");
    EXPECT_EQ((*configs)[3].Token, "new-a");
    auto saved = Load(path_);
    ASSERT_TRUE(saved);
    for (const char* alias : {"a", "b", "c", "d"}) {
      EXPECT_EQ(saved->Profiles[alias].Token, std::string("new-") + alias) << limit;
    }
    // The renewed profiles now carry an expiry an hour ahead, so saving the original profiles
    // again makes every one due for renewal.
    SaveProfiles("a", profiles);  // expired again for the next round
  }

  RefreshFunc failing = [](const http::Context&, const std::string& host, const std::string&,
                           bool) -> Result<RefreshedTokens> {
    // a is delayed so that c fails first in time; the error must still name a, which comes before
    // c in b,a,d,c.
    if (host == "http://a") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (host == "http://a" || host == "http://c") return Fail("refused by " + host.substr(7));
    return RefreshedTokens{"new", "rt2", Time{}};
  };
  auto r = Resolve(failing, {.profile = "b,a,d,c", .parallel = 4});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "refreshing token for profile \"a\": refused by a");
}

TEST_F(ResolveTest, RenewalFailureFailsTheWholeCommand) {
  SaveProfiles("a", {{"a", {.Host = "http://a", .RefreshToken = "rt"}}});
  RefreshFunc failing = [](const http::Context&, const std::string&, const std::string&,
                           bool) -> Result<RefreshedTokens> { return Fail("token expired"); };
  // With no --profile, the current profile a is renewed, and its failure is prefixed with the
  // alias.
  auto r = Resolve(failing, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "refreshing token for profile \"a\": token expired");
}

TEST_F(ResolveTest, TheGivenClockDecidesRenewal) {
  // Each case sets the clock a chosen number of seconds before this fixed expiry.
  const Time expires = now_.AddSeconds(3600);
  struct Case {
    int64_t seconds_before_expiry;
    bool renewed;
  } cases[] = {{3600, false},
               {kRenewalMarginSeconds + 1, false},
               {kRenewalMarginSeconds, false},
               {kRenewalMarginSeconds - 1, true},
               {0, true},
               {-60, true}};
  // Renewal happens only when fewer than kRenewalMarginSeconds remain. Exactly the margin is not
  // renewed, one second less is, and so is an expiry already past.
  for (const auto& c : cases) {
    // The profile is saved again each round because a renewal rewrites its expiry.
    SaveProfiles("a",
                 {{"a", {.Host = "http://a", .RefreshToken = "rt", .TokenExpiresAt = expires}}});
    calls_.clear();
    const Time at = expires.AddSeconds(-c.seconds_before_expiry);
    // The given now overrides the fixture clock, because the Resolve helper keeps a clock it is
    // given.
    auto r = Resolve(Recorder(), {.now = [at] { return at; }});
    ASSERT_TRUE(r) << c.seconds_before_expiry;
    EXPECT_EQ(calls_.size(), c.renewed ? 1u : 0u) << c.seconds_before_expiry;
  }
}

TEST_F(ResolveTest, EachResolutionReadsAndRenewsItsOwnFile) {
  SaveProfiles("a", {{"a", {.Host = "http://a", .Token = "old-a", .RefreshToken = "rt"}}});
  const std::string other_home = home_ + "/other";
  const std::string other = Path(other_home);
  // A second configuration in a subdirectory; b has no refresh token, so it is never renewed.
  ASSERT_TRUE((File{"b", {{"b", {.Host = "http://b", .Token = "old-b"}}}}.Save(other)));

  auto mine = Resolve(Recorder(), {});
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)[0].Profile, "a");
  EXPECT_EQ((*mine)[0].Token, "new-1");

  // Calls ResolveProfiles directly so that config_path points at the other file instead of path_.
  auto theirs = ResolveProfiles(http::Context::Background(), Recorder(),
                                {.config_path = other, .now = [this] { return now_; }});
  ASSERT_TRUE(theirs);
  EXPECT_EQ((*theirs)[0].Profile, "b");
  EXPECT_EQ((*theirs)[0].Host, "http://b");
  EXPECT_EQ((*theirs)[0].Token, "old-b");

  // The renewal went to this test's file only.
  EXPECT_EQ(Load(path_)->Profiles["a"].Token, "new-1");
  EXPECT_EQ(*Load(other), (File{"b", {{"b", {.Host = "http://b", .Token = "old-b"}}}}));

  // No home directory: no file, so the loopback default.
  auto homeless = ResolveProfiles(http::Context::Background(), nullptr, {});
  ASSERT_TRUE(homeless);
  EXPECT_EQ((*homeless)[0].Host, "http://127.0.0.1");
  EXPECT_EQ((*homeless)[0].Profile, "");
}

TEST(SplitProfileList, TrimsDropsEmptiesAndRepeats) {
  EXPECT_EQ(splitProfileList(""), std::vector<std::string>{});
  EXPECT_EQ(splitProfileList(","), std::vector<std::string>{});
  // The non-breaking space is trimmed like the tab and the newline; a and A are kept apart, so
  // duplicates are matched case-sensitively.
  EXPECT_EQ(splitProfileList("\u00a0a\t,\nb ,a,A"), (std::vector<std::string>{"a", "b", "A"}));
}

TEST(HostText, NormalizeHostnameAndDiscoveredPort) {
  EXPECT_EQ(*NormalizeHost("192.168.1.5/"), "http://192.168.1.5");
  EXPECT_EQ(*NormalizeHost("https://10.0.0.7:8443//"), "https://10.0.0.7:8443");
  // The scheme's letter case and the path are kept; only the trailing slash is removed.
  EXPECT_EQ(*NormalizeHost("HTTP://Box/api/"), "HTTP://Box/api");
  EXPECT_EQ(NormalizeHost("10.0.0 .1").error().message(), "invalid host \"http://10.0.0 .1\"");
  EXPECT_FALSE(NormalizeHost("http://"));
  // A "://" after other text is no scheme.
  EXPECT_EQ(*NormalizeHost("nas.local/a://b"), "http://nas.local/a://b");
  // A NUL byte would otherwise cut the host short where the URL parser reads it.
  EXPECT_FALSE(NormalizeHost(std::string_view("nas\0.evil:1@x", 13)));

  // Hostname drops the IPv6 brackets, the scheme, the port and the path.
  EXPECT_EQ(*Hostname("[fe80::2]:8080"), "fe80::2");
  EXPECT_EQ(*Hostname("https://nas.local:8443/x"), "nas.local");

  // Two identity::Info values whose Port is 8080 and 80.
  identity::Info announces;
  announces.Port = 8080;
  identity::Info port80;
  port80.Port = 80;
  struct Case {
    const char* host;
    const identity::Info* info;
    const char* want;
  } cases[] = {
      {"192.168.1.9", &announces, "http://192.168.1.9:8080"},
      {"192.168.1.9:9000", &announces, "http://192.168.1.9:9000"},
      {"192.168.1.9", &port80, "http://192.168.1.9"},
      {"192.168.1.9", nullptr, "http://192.168.1.9"},
      {"[fe80::2]", &announces, "http://[fe80::2]:8080"},
      {"https://nas", &announces, "https://nas:8080"},
  };
  // An announced port is added only when the host gives none and the port is not 80. An explicit
  // port wins, a null info adds nothing, and IPv6 brackets and the https scheme are kept.
  for (const auto& c : cases) {
    auto got = HostWithDiscoveredPort(c.host, c.info);
    ASSERT_TRUE(got) << c.host;
    EXPECT_EQ(*got, c.want) << c.host;
  }
}

}  // namespace
}  // namespace tarn::config

namespace tarn::config {
namespace {

TEST(HostText, InvalidHostMessageHidesThePassword) {
  auto invalid = NormalizeHost("http://u:pw@a b");
  ASSERT_FALSE(invalid);
  // The password between ":" and "@" is replaced with xxxxx, while the user name stays.
  EXPECT_EQ(invalid.error().message(), "invalid host \"http://u:xxxxx@a b\"");
}

}  // namespace
}  // namespace tarn::config
