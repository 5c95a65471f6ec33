#include "http/proxy.h"

#include <gtest/gtest.h>

#include <map>

#include "http/status_text.h"

namespace tarn::http {
namespace {

EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(IsLoopbackHost, RecognisesLoopbackNamesAndAddresses) {
  for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.0.0.2", "127.255.255.254",
                           "::1", "::ffff:127.0.0.9"}) {
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  }
  for (const char* host : {"10.0.0.1", "128.0.0.1", "::2", "localhost.example", "nas", ""}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
}

TEST(ProxyFor, PicksTheVariableForTheScheme) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string scheme, host, proxy, no_proxy;
  };
  const Case cases[] = {
      {{{"HTTP_PROXY", "http://up:3128"}, {"http_proxy", "http://low:3128"}},
       "http",
       "nas",
       "http://up:3128",
       ""},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://low:3128"}},
       "http",
       "nas",
       "http://low:3128",
       ""},
      {{{"HTTP_PROXY", "http://p:1"}}, "https", "nas", "", ""},
      {{{"https_proxy", "http://s:1"}, {"NO_PROXY", ".lan,10.0.0.0/8"}},
       "https",
       "nas",
       "http://s:1",
       ".lan,10.0.0.0/8"},
      {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "nas"}}, "http", "nas", "http://p:1", "nas"},
      // Loopback never goes through a proxy, whatever NO_PROXY says.
      {{{"HTTP_PROXY", "http://p:1"}}, "http", "127.0.0.2", "", ""},
      {{{"HTTPS_PROXY", "http://p:1"}}, "https", "localhost", "", ""},
      {{{"HTTP_PROXY", "http://p:1"}}, "http", "::1", "", ""},
      // A CGI environment's HTTP_PROXY may come from a request header.
      {{{"HTTP_PROXY", "http://p:1"}, {"REQUEST_METHOD", "GET"}}, "http", "nas", "", ""},
  };
  for (const auto& c : cases) {
    auto got = ProxyFor(c.scheme, c.host, envOf(c.env));
    EXPECT_EQ(got.proxy, c.proxy) << c.scheme << "://" << c.host;
    EXPECT_EQ(got.no_proxy, c.no_proxy) << c.scheme << "://" << c.host;
  }
}

TEST(RedactProxy, HidesThePasswordAsForAHost) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"http://puser:S3cret@127.0.0.1:99999", "http://puser:xxxxx@127.0.0.1:99999"},
      {"socks9://u:pw@proxy:1080", "socks9://u:xxxxx@proxy:1080"},
      {"u:pw@proxy:3128", "u:xxxxx@proxy:3128"},                    // no scheme
      {"http://u:p@ss:w@bad host:1", "http://u:xxxxx@bad host:1"},  // "@" and ":" in it
      {"http://u:pa/ss@proxy", "http://u:xxxxx@proxy"},             // an unescaped "/" in it
      {"u:pw@proxy://x", "u:xxxxx@proxy://x"},                      // "://" after the "@"
      {"http://u:@proxy", "http://u:xxxxx@proxy"},                  // empty password
      {"http://user@proxy:3128", "http://user@proxy:3128"},         // no password
      {"http://proxy:3128", "http://proxy:3128"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactProxy(c.in), c.want) << c.in;
}

TEST(ScrubProxy, RemovesTheProxysPasswordFromAMessage) {
  struct Case {
    std::string message, proxy, want;
  } cases[] = {
      {"Unsupported proxy syntax in 'http://puser:S3cret@127.0.0.1:99999'",
       "http://puser:S3cret@127.0.0.1:99999",
       "Unsupported proxy syntax in 'http://puser:xxxxx@127.0.0.1:99999'"},
      {"Unsupported proxy scheme for 'ftp://u:S3cret@p:1'", "ftp://u:S3cret@p:1",
       "Unsupported proxy scheme for 'ftp://u:xxxxx@p:1'"},
      // The password shown on its own, or in a rewritten form of the setting.
      {"proxy S3cret refused", "http://u:S3cret@p:1", "proxy xxxxx refused"},
      {"at http://u:S3cret@p:1/ and at u:S3cret@p", "http://u:S3cret@p:1",
       "at http://u:xxxxx@p:1/ and at u:xxxxx@p"},
      // Nothing to hide.
      {"Could not resolve proxy: p", "http://u:S3cret@p:1", "Could not resolve proxy: p"},
      {"Unsupported proxy syntax in 'http://p:99999'", "http://p:99999",
       "Unsupported proxy syntax in 'http://p:99999'"},
      {"Failed to connect", "", "Failed to connect"},
      {"in 'http://u:@p'", "http://u:@p", "in 'http://u:xxxxx@p'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScrubProxy(c.message, c.proxy), c.want) << c.message;
}

TEST(StatusLine, UsesTheServersReasonOrTheStandardOne) {
  EXPECT_EQ(StatusLine(404, "Not Found"), "404 Not Found");
  EXPECT_EQ(StatusLine(404, ""), "404 Not Found");
  EXPECT_EQ(StatusLine(200, "Fine"), "200 Fine");
  EXPECT_EQ(StatusLine(502, ""), "502 Bad Gateway");
  EXPECT_EQ(StatusLine(599, ""), "599");
}

}  // namespace
}  // namespace tarn::http
