#include "identity/probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/transport.h"
#include "tests/support/fake_server.h"

namespace tarn::identity {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeServer;

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = FakeServer::Start("127.0.0.1", 0);
    ASSERT_TRUE(s) << s.error().message();
    server_ = std::move(*s);
  }
  void Answer(int status, std::string body, std::string type = "application/json") {
    server_->Handle("GET", "/", [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type.c_str());
    });
  }
  Result<Info> Run() {
    return ProbePort(*http::New(false, {}), http::Context::Background(), "127.0.0.1",
                     server_->port(), 3s);
  }
  std::string url() const { return server_->URL() + "/"; }

  std::unique_ptr<FakeServer> server_;
};

TEST_F(ProbeTest, ReturnsTheDocument) {
  Answer(200, R"({"device_model":"m","hash":"h","port":8080,"extra":1})");
  auto info = Run();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->DeviceModel, "m");
  EXPECT_EQ(info->Port, 8080);
  auto seen = server_->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.count("Authorization"), 0u);
}

TEST_F(ProbeTest, ReportsEachKindOfBadAnswer) {
  Answer(404, "404 page not found\n", "text/plain");
  auto info = Run();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message(), url() + " returned 404 Not Found");

  Answer(200, "<html><body>router</body></html>", "text/html");
  info = Run();
  ASSERT_FALSE(info);
  EXPECT_EQ(
      info.error().message().rfind(url() + " did not return a valid device info document: ", 0), 0u)
      << info.error().message();

  Answer(200, R"({"device_model":"m","hash":"h","port":"8080"})");
  info = Run();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message(), url() +
                                        " did not return a valid device info document: cannot "
                                        "decode string into member \"port\" of type integer");

  Answer(200, R"({"device_name":"x"})");
  info = Run();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message(),
            url() + " does not look like a TarnOS device (missing device_model/hash)");
}

TEST(Probe, RefusedConnectionFailsAtOnce) {
  auto s = FakeServer::Start("127.0.0.1", 0);
  ASSERT_TRUE(s);
  int port = (*s)->port();
  (*s)->Stop();
  auto info = ProbePort(*http::New(false, {}), http::Context::Background(), "127.0.0.1", port, 3s);
  ASSERT_FALSE(info);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(info.error().message().rfind("no response from " + url + ": Get \"" + url + "\": ", 0),
            0u)
      << info.error().message();
}

TEST(Probe, SilentHostEndsAtTheTimeOut) {
  // A listening socket that never accepts: connecting works, no answer ever comes.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);

  auto info =
      ProbePort(*http::New(false, {}), http::Context::Background(), "127.0.0.1", port, 300ms);
  close(fd);
  ASSERT_FALSE(info);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(info.error().message(),
            "no response from " + url + ": Get \"" + url + "\": context deadline exceeded");
}

TEST(Probe, UsesTheIdentityPort) {
  // Each test process owns its own loopback address for port 9527.
  auto s = FakeServer::Start("127.0.0.213", kIdentityPort);
  if (!s) GTEST_SKIP() << s.error().message();
  (*s)->Handle("GET", "/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"device_model":"m","hash":"h"})", "application/json");
  });
  auto info = Probe(*http::New(false, {}), http::Context::Background(), "127.0.0.213");
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_FALSE(info->Port.has_value());
}

}  // namespace
}  // namespace tarn::identity
