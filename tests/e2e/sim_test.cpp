// tarn-sim as a process: what only shows over real sockets (start-up, signals, moving the
// gateway, connections cut mid-answer, delays, the portal).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/sim_process.h"

namespace tarn::testsupport {
namespace {

using nlohmann::json;

// Short connect and read timeouts make a dead or stalled listener fail the request instead of
// hanging the test.
httplib::Client clientFor(const std::string& address, int port) {
  httplib::Client c(address, port);
  c.set_connection_timeout(2);
  c.set_read_timeout(5);
  return c;
}

// A port nothing listens on at the address right now: the kernel's pick for a fresh socket.
int freePort(const std::string& address) {
  // sin_port stays zero from value-initialisation, so bind lets the kernel choose a port.
  // getsockname then reads that port back.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  // Closing the socket frees the port again, so it is not reserved for the caller. If bind or
  // getsockname failed, the result is 0, which the caller checks.
  close(fd);
  return port;
}

TEST(SimProcessTest, ServesTheHostAndStopsCleanlyOnSigterm) {
  auto sim = SimProcess::Start({.address = "127.0.0.41", .args = {"--log"}});
  ASSERT_TRUE(sim) << sim.error().message();
  auto& s = **sim;
  // The identity listener is expected on port 9527, while the gateway port only has to be
  // positive.
  EXPECT_EQ(s.IdentityPort(), 9527);
  EXPECT_GT(s.GatewayPort(), 0);

  auto identity = clientFor(s.address(), 9527).Get("/");
  ASSERT_TRUE(identity);
  // The identity answer must name the gateway's current port.
  EXPECT_EQ(json::parse(identity->body)["port"], s.GatewayPort());

  auto token = s.Login();
  ASSERT_TRUE(token) << token.error().message();
  auto gateway = clientFor(s.address(), s.GatewayPort());
  // The kind=fan filter must return exactly four devices.
  auto devices = gateway.Get("/v1/device_management/devices?kind=fan", {{"Authorization", *token}});
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->status, 200);
  EXPECT_EQ(json::parse(devices->body)["data"].size(), 4u);

  // A stop must end with exit status 0.
  EXPECT_EQ(s.Stop(), 0);
  std::string log = s.Stderr();
  // The log records each request line with its status but must contain neither the token nor the
  // word "secret".
  EXPECT_NE(log.find("GET /v1/device_management/devices?kind=fan 200"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /v1/users/login 200"), std::string::npos);
  EXPECT_EQ(log.find(*token), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST(SimProcessTest, RefusesToStartWithoutCredentialsOrOffLoopback) {
  // An empty user must be refused with a message that contains "no user".
  auto no_user = SimProcess::Start({.address = "127.0.0.42", .user = ""});
  ASSERT_FALSE(no_user);
  EXPECT_NE(no_user.error().message().find("no user"), std::string::npos)
      << no_user.error().message();
  // A non-loopback bind address must be refused with "only loopback".
  auto public_address = SimProcess::Start({.address = "0.0.0.0"});
  ASSERT_FALSE(public_address);
  EXPECT_NE(public_address.error().message().find("only loopback"), std::string::npos);
}

TEST(SimProcessTest, GatewayMovesAndTheIdentityFollows) {
  auto sim = SimProcess::Start({.address = "127.0.0.43"});
  ASSERT_TRUE(sim) << sim.error().message();
  auto& s = **sim;
  int old_port = s.GatewayPort();
  auto token = s.Login();
  ASSERT_TRUE(token);
  // The gateway moves to a port just freed by the kernel; 0 means none could be found.
  int new_port = freePort(s.address());
  ASSERT_NE(new_port, 0);
  auto moved_to = s.MoveGateway(new_port);
  ASSERT_TRUE(moved_to) << moved_to.error().message();
  EXPECT_EQ(s.GatewayPort(), new_port);
  auto identity = clientFor(s.address(), 9527).Get("/");
  ASSERT_TRUE(identity);
  EXPECT_EQ(json::parse(identity->body)["port"], new_port);
  // After the move, the old port must no longer answer.
  EXPECT_FALSE(clientFor(s.address(), old_port).Get("/v1/device_management/health"));
  auto moved = clientFor(s.address(), new_port)
                   .Get("/v1/device_management/health", {{"Authorization", *token}});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 200);  // tokens survive the move
}

TEST(SimProcessTest, FaultsCutDelayAndReplaceAnswers) {
  auto sim = SimProcess::Start({.address = "127.0.0.44"});
  ASSERT_TRUE(sim) << sim.error().message();
  auto& s = **sim;
  auto token = s.Login();
  ASSERT_TRUE(token);
  httplib::Headers auth = {{"Authorization", *token}};
  auto gateway = clientFor(s.address(), s.GatewayPort());

  // The cut applies only to the next matching request: the first GET fails, and the one after gets
  // a whole 200.
  ASSERT_TRUE(s.InjectFault({{"route", "GET /v1/device_management/devices"}, {"close", true}}));
  auto cut = gateway.Get("/v1/device_management/devices", auth);
  EXPECT_FALSE(cut);  // the body ended early
  auto whole = gateway.Get("/v1/device_management/devices", auth);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);

  // "listener" aims the fault at the identity listener and replaces its answer's status, body and
  // content type.
  ASSERT_TRUE(s.InjectFault({{"route", "GET /"},
                             {"listener", "identity"},
                             {"status", 404},
                             {"body", "<h1>nope</h1>"},
                             {"content_type", "text/html"}}));
  auto page = clientFor(s.address(), 9527).Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");

  // The delay must hold the answer for at least 300 ms, measured on the steady clock.
  ASSERT_TRUE(s.InjectFault({{"route", "GET /v1/device_management/health"}, {"delay_ms", 300}}));
  auto start = std::chrono::steady_clock::now();
  auto slow = gateway.Get("/v1/device_management/health", auth);
  ASSERT_TRUE(slow);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  ASSERT_TRUE(s.ExpireTokens());
  auto refused = gateway.Get("/v1/device_management/health", auth);
  ASSERT_TRUE(refused);
  // Once the tokens have expired, the same token gets 401.
  EXPECT_EQ(refused->status, 401);

  auto requests = s.Requests();
  ASSERT_TRUE(requests);
  // The request log marks the last request's authorisation as "expired".
  EXPECT_EQ(requests->back()["auth"], "expired");
}

TEST(SimProcessTest, PortalServesLatestReleasesAndTheSkill) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "tarn-sim-portal-test";
  // Clears anything left from an earlier run before the tree is built.
  fs::remove_all(dir);
  fs::create_directories(dir / "1.2.0");
  std::ofstream(dir / "latest.txt") << "1.2.0\n";
  std::ofstream(dir / "1.2.0" / "checksums.txt") << "abc  tarn_1.2.0_linux_amd64.tar.gz\n";
  std::ofstream(dir / "skill.tar.gz") << "gz";
  // A file placed beside the portal directory, outside its root. The traversal paths below try to
  // reach it.
  std::ofstream(dir.parent_path() / "tarn-sim-portal-secret.txt") << "outside";

  auto sim = SimProcess::Start({.address = "127.0.0.45", .portal = dir.string()});
  ASSERT_TRUE(sim) << sim.error().message();
  auto portal = clientFor((*sim)->address(), (*sim)->GatewayPort());
  auto latest = portal.Get("/dl/latest.txt");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->status, 200);
  EXPECT_EQ(latest->body, "1.2.0\n");
  auto sums = portal.Get("/dl/1.2.0/checksums.txt");
  ASSERT_TRUE(sums);
  EXPECT_EQ(sums->status, 200);
  auto skill = portal.Get("/skill.tar.gz");
  ASSERT_TRUE(skill);
  EXPECT_EQ(skill->get_header_value("Content-Type"), "application/gzip");
  // An unknown release, an encoded "../" and a raw "../" must each get a 404 and never the outside
  // file.
  for (const char* path : {"/dl/9.9.9/checksums.txt", "/dl/..%2Ftarn-sim-portal-secret.txt",
                           "/../tarn-sim-portal-secret.txt"}) {
    auto missing = portal.Get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }
  (*sim)->Stop();
  fs::remove_all(dir);
  fs::remove(dir.parent_path() / "tarn-sim-portal-secret.txt");
}

}  // namespace
}  // namespace tarn::testsupport
