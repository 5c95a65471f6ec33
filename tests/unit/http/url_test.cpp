#include "http/url.h"

#include <gtest/gtest.h>

namespace tarn::http {
namespace {

TEST(ParseURL, SplitsIntoParts) {
  struct Case {
    std::string in, scheme, hostname, port, host, path, query, string;
  };
  const Case cases[] = {
      {"http://192.168.1.5/", "http", "192.168.1.5", "", "192.168.1.5", "/", "",
       "http://192.168.1.5/"},
      {"https://10.0.0.7:8443//", "https", "10.0.0.7", "8443", "10.0.0.7:8443", "//", "",
       "https://10.0.0.7:8443//"},
      {"HTTP://Host.Example:99/a/../b%20c?q=a+b&r=1", "http", "Host.Example", "99",
       "Host.Example:99", "/a/../b%20c", "q=a+b&r=1",
       "http://Host.Example:99/a/../b%20c?q=a+b&r=1"},
      {"http://[fe80::2]", "http", "fe80::2", "", "[fe80::2]", "/", "", "http://[fe80::2]/"},
      {"http://[fe80::2%25eth0]:8080/x", "http", "fe80::2%eth0", "8080", "[fe80::2%25eth0]:8080",
       "/x", "", "http://[fe80::2%25eth0]:8080/x"},
      {"http://127.0.0.1:9527", "http", "127.0.0.1", "9527", "127.0.0.1:9527", "/", "",
       "http://127.0.0.1:9527/"},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u) << c.in << ": " << u.error().message();
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->hostname, c.hostname) << c.in;
    EXPECT_EQ(u->port, c.port) << c.in;
    EXPECT_EQ(u->Host(), c.host) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    EXPECT_EQ(u->query, c.query) << c.in;
    EXPECT_EQ(u->String(), c.string) << c.in;
  }
}

TEST(ParseURL, RejectsTextsWithoutAUsableHost) {
  for (const char* in : {"http://a b", "http://", "http:///x", "http://h:99999", "http://h:abc",
                         "192.168.1.5", "http://h/a b"}) {
    auto u = ParseURL(in);
    EXPECT_FALSE(u) << in;
    if (!u) {
      EXPECT_EQ(u.error().message().rfind("parse \"", 0), 0u) << u.error().message();
    }
  }
}

TEST(ParseURL, ChangingThePortRewritesTheHost) {
  auto u = ParseURL("https://u:pw@[::1]/v1/x?a=1");
  ASSERT_TRUE(u) << u.error().message();
  u->port = "8443";
  EXPECT_EQ(u->String(), "https://u:pw@[::1]:8443/v1/x?a=1");
}

TEST(RedactURL, HidesOnlyThePassword) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"http://admin:s3cret@10.0.0.7:8080/x", "http://admin:xxxxx@10.0.0.7:8080/x"},
      {"https://u:pw@[::1]:8443/v1/x?a=1", "https://u:xxxxx@[::1]:8443/v1/x?a=1"},
      {"admin:pw@nas", "admin:xxxxx@nas"},               // no scheme
      {"http://u:p@ss:w@h/x", "http://u:xxxxx@h/x"},     // "@" and ":" in it
      {"http://u:@h", "http://u:xxxxx@h"},               // empty password
      {"http://admin@nas", "http://admin@nas"},          // no password
      {"http://nas:8080/a@b", "http://nas:8080/a@b"},    // "@" in the path
      {"http://nas/x?u=a:b@c", "http://nas/x?u=a:b@c"},  // "@" in the query
      {"https://[fe80::2]:8443", "https://[fe80::2]:8443"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactURL(c.in), c.want) << c.in;
}

TEST(HostHelpers, BracketsIPv6LiteralsAndDefaultPorts) {
  EXPECT_EQ(JoinHostPort("127.0.0.1", "9527"), "127.0.0.1:9527");
  EXPECT_EQ(JoinHostPort("nas.local", "80"), "nas.local:80");
  EXPECT_EQ(JoinHostPort("fe80::2", "9527"), "[fe80::2]:9527");

  EXPECT_EQ(hostURL("https", "nas", 443), "https://nas");
  EXPECT_EQ(hostURL("https", "nas", 8443), "https://nas:8443");
  EXPECT_EQ(hostURL("", "fe80::2", 80), "http://[fe80::2]");
  EXPECT_EQ(hostURL("http", "fe80::2", 8080), "http://[fe80::2]:8080");
  EXPECT_EQ(currentPort("https://nas/x"), 443);
  EXPECT_EQ(currentPort("http://nas/x"), 80);
  EXPECT_EQ(currentPort("http://nas:8080/x"), 8080);
  auto moved = withPort({.url = "http://[fe80::2]/v1?q=1"}, 8080);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->url, "http://[fe80::2]:8080/v1?q=1");
}

TEST(Escape, PathSegmentsAndQueryComponents) {
  struct Case {
    std::string in, path, query;
  };
  const Case cases[] = {
      {"plain-._~09AZaz", "plain-._~09AZaz", "plain-._~09AZaz"},
      {"a b", "a%20b", "a+b"},
      {"fan/0", "fan%2F0", "fan%2F0"},
      {"?#%;,", "%3F%23%25%3B%2C", "%3F%23%25%3B%2C"},
      {":@&=+$", ":@&=+$", "%3A%40%26%3D%2B%24"},
      {"é\x01", "%C3%A9%01", "%C3%A9%01"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathEscape(c.in), c.path) << c.in;
    EXPECT_EQ(QueryEscape(c.in), c.query) << c.in;
  }
}

TEST(EncodeQuery, SortsKeysAndKeepsValueOrder) {
  Values v{{"to", {"2024-01-02T00:00:00+01:00"}}, {"kind", {"b", "a"}}, {"a b", {""}}};
  EXPECT_EQ(EncodeQuery(v), "a+b=&kind=b&kind=a&to=2024-01-02T00%3A00%3A00%2B01%3A00");
  EXPECT_EQ(EncodeQuery({}), "");
}

}  // namespace
}  // namespace tarn::http
