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

TEST(StatusLine, UsesTheServersReasonOrTheStandardOne) {
  EXPECT_EQ(StatusLine(404, "Not Found"), "404 Not Found");
  EXPECT_EQ(StatusLine(404, ""), "404 Not Found");
  EXPECT_EQ(StatusLine(200, "Fine"), "200 Fine");
  EXPECT_EQ(StatusLine(502, ""), "502 Bad Gateway");
  EXPECT_EQ(StatusLine(599, ""), "599");
}

}  // namespace
}  // namespace tarn::http
