// Which certificates tarn trusts for an https host: the certificate error stays the reported
// one, the environment names a private certificate authority, and login pins a certificate
// that does not verify.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <nlohmann/json.hpp>

#include "tests/support/fake_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"
#include "tests/support/test_certs.h"

namespace tarn::testsupport {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Paths relative to the scratch home where tarn keeps its profiles and its pinned fingerprints.
// kToken is what the fake login hands out and also what the current-user handler accepts.
constexpr const char* kConfig = ".config/tarn/config.yaml";
constexpr const char* kPins = ".config/tarn/pins.yaml";
constexpr const char* kToken = "tls-token-1";

// A TarnOS host whose gateway speaks HTTPS with a certificate the test chooses; the identity
// endpoint on <address>:9527 announces the gateway's port, or another one.
class TLSHost {
 public:
  // Serves the gateway first, on port 0, so its real port is known when the identity document is
  // built. The identity server on port 9527 announces that port, or announced when given. The
  // first server that fails to start ends Start with its error.
  static Result<std::unique_ptr<TLSHost>> Start(const std::string& address,
                                                const TestCertificate& certificate,
                                                std::optional<int> announced = std::nullopt) {
    // The constructor is private, so the host is made with new inside this static function.
    std::unique_ptr<TLSHost> host(new TLSHost());
    host->address_ = address;
    if (auto served = host->serveGateway(certificate, 0); !served) return Fail(served.error());
    auto identity = FakeServer::Start(address, 9527);
    if (!identity) return Fail(identity.error());
    host->identity_ = std::move(*identity);
    nlohmann::json doc = {{"device_name", "Pin NAS"},
                          {"device_model", "TN-4"},
                          {"hash", "0123456789abcdef"},
                          {"os_version", "1.2.3"},
                          {"port", announced.value_or(host->gateway_->port())}};
    // The document is captured by value and served for every GET /.
    host->identity_->Handle("GET", "/", [doc](const httplib::Request&, httplib::Response& res) {
      res.set_content(doc.dump(), "application/json");
    });
    return host;
  }

  // Serves the gateway on the same port with another certificate.
  Result<void> Reissue(const TestCertificate& certificate) {
    // The port is read before the server stops so the new certificate is served on the same port.
    // That keeps the URL already stored in tarn's config and pins pointing at this gateway.
    int port = gateway_->port();
    gateway_->Stop();
    gateway_.reset();
    return serveGateway(certificate, port);
  }

  std::string URL() const { return gateway_->URL(); }
  FakeServer& Gateway() { return *gateway_; }
  FakeServer& Identity() { return *identity_; }
  // Scans the gateway's request log for the login path, whatever the method, to show whether
  // credentials were ever sent.
  bool LoginRequested() const {
    for (const auto& r : gateway_->Requests()) {
      if (r.target == "/v1/users/login") return true;
    }
    return false;
  }

 private:
  TLSHost() = default;

  // Starts a TLS fake server with the given certificate and registers three handlers: login,
  // current user and health. Start passes port 0 and Reissue passes the old port.
  Result<void> serveGateway(const TestCertificate& certificate, int port) {
    auto gateway = FakeServer::StartTLS(address_, port, certificate);
    if (!gateway) return Fail(gateway.error());
    gateway_ = std::move(*gateway);
    gateway_->Handle("POST", "/v1/users/login", [](const httplib::Request& req, auto& res) {
      // Parsing without exceptions turns a body that is not JSON into a discarded value rather
      // than a throw. The object check then fails and the request ends with 401.
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      if (body.is_object() && body.value("username", "") == "admin" &&
          body.value("password", "") == "secret") {
        nlohmann::json token = {{"access_token", kToken}, {"expires_at", 4102444800}};
        res.set_content(nlohmann::json{{"data", {{"token", token}}}}.dump(), "application/json");
        return;
      }
      res.status = 401;
    });
    gateway_->Handle("GET", "/v1/users/current", [](const httplib::Request& req, auto& res) {
      // The Authorization header must equal the bare token, with nothing in front of it.
      if (req.get_header_value("Authorization") == kToken) {
        res.set_content(R"({"data":{"username":"admin"}})", "application/json");
      } else {
        res.status = 401;
      }
    });
    gateway_->Handle("GET", "/v1/device_management/health", [](const auto&, auto& res) {
      res.set_content(R"({"message":"fine"})", "application/json");
    });
    return Ok();
  }

  std::string address_;
  std::unique_ptr<FakeServer> gateway_;
  std::unique_ptr<FakeServer> identity_;
};

std::string configFor(const std::string& alias, const std::string& host) {
  return "current: " + alias + "\nprofiles:\n    " + alias + ":\n        host: " + host +
         "\n        token: " + kToken + "\n";
}

TEST(TLSTrustTest, ACertificateErrorIsReportedForTheGivenURLWithoutFallingBack) {
  auto certificate = MakeLeaf("127.0.0.181", nullptr);
  ASSERT_TRUE(certificate) << certificate.error().message();
  // The identity endpoint announces a plain-HTTP port: retrying there would end in "wrong
  // version number" and hide the certificate problem.
  auto plain = FakeServer::Start("127.0.0.181", 0);
  ASSERT_TRUE(plain) << plain.error().message();
  // The identity endpoint announces the plain server's port instead of the gateway's port.
  auto host = TLSHost::Start("127.0.0.181", *certificate, (*plain)->port());
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  const std::string config = configFor("lab", (*host)->URL());
  home.WriteFile(kConfig, config, 0600);

  // The profile's stored host is the HTTPS gateway, whose certificate is signed by no authority.
  auto health = RunTarn({.args = {"device", "health"}, .home = home.Path()});
  EXPECT_EQ(health.exit_code, 1);
  EXPECT_EQ(health.out, "");
  EXPECT_THAT(health.err,
              StartsWith("Error: Get \"" + (*host)->URL() + "/v1/device_management/health\": "));
  EXPECT_THAT(health.err, HasSubstr("SSL certificate problem: self-signed certificate"));
  EXPECT_THAT(health.err, Not(HasSubstr("wrong version number")));
  // tarn neither connects to the announced plain port nor queries the identity endpoint, and it
  // leaves the config file unchanged.
  EXPECT_EQ((*plain)->ConnectionsAccepted(), 0u);
  EXPECT_TRUE((*host)->Identity().Requests().empty());
  EXPECT_EQ(home.ReadFile(kConfig), config);
}

TEST(TLSTrustTest, TheEnvironmentNamesAPrivateAuthorityToTrust) {
  // Two authorities: the leaf is signed by the first; the second exists only to be named by
  // mistake in the last case.
  auto authority = MakeAuthority("Tarn Test Root");
  auto other = MakeAuthority("Someone Else's Root");
  ASSERT_TRUE(authority && other);
  auto certificate = MakeLeaf("127.0.0.182", &*authority);
  ASSERT_TRUE(certificate) << certificate.error().message();
  auto host = TLSHost::Start("127.0.0.182", *certificate);
  ASSERT_TRUE(host) << host.error().message();

  ScratchDir files;
  const std::string ca = files.WriteFile("ca.pem", authority->PEM());
  const std::string other_ca = files.WriteFile("other.pem", other->PEM());
  // A directory as c_rehash (openssl rehash) leaves it: <subject hash>.0.
  char hashed[32];
  // X509_subject_name_hash of the authority's certificate, written as eight hex digits with suffix
  // .0, is the file name OpenSSL looks up in a hashed certificate directory.
  snprintf(hashed, sizeof hashed, "certs/%08lx.0", X509_subject_name_hash(authority->cert.get()));
  files.WriteFile(hashed, authority->PEM());
  const std::string ca_dir = files.Join("certs");

  // The system store alone does not know the test authority. Each of the three variables naming it
  // lets both login and health succeed. When CURL_CA_BUNDLE names the other authority, it takes
  // precedence over SSL_CERT_FILE and trust fails.
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool trusted;
  } cases[] = {
      {"system store only", {}, false},
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", ca}}, true},
      {"CURL_CA_BUNDLE", {{"CURL_CA_BUNDLE", ca}}, true},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", ca_dir}}, true},
      {"CURL_CA_BUNDLE wins", {{"CURL_CA_BUNDLE", other_ca}, {"SSL_CERT_FILE", ca}}, false},
  };
  for (const auto& c : cases) {
    ScratchDir home;
    // Login is given the host without a port. The printed Host line is the gateway URL with its
    // port, and the profile name "pin-nas" is derived from the device name "Pin NAS".
    auto login = RunTarn({.args = {"auth", "login", "https://127.0.0.182", "--username", "admin",
                                   "--password", "secret"},
                          .env = c.env,
                          .home = home.Path()});
    auto health = RunTarn({.args = {"device", "health", "--host", (*host)->URL(), "--token", "t"},
                           .env = c.env,
                           .home = home.Path()});
    if (c.trusted) {
      EXPECT_EQ(login.exit_code, 0) << c.name << ": " << login.err;
      EXPECT_EQ(login.out,
                "Logged in as \"pin-nas\" (Pin NAS, TN-4)\nHost:  " + (*host)->URL() + "\n")
          << c.name;
      // When the certificate is trusted, no pin is stored.
      EXPECT_FALSE(home.Exists(kPins)) << c.name;
      EXPECT_EQ(health.exit_code, 0) << c.name << ": " << health.err;
      EXPECT_EQ(health.out, "fine\n") << c.name;
      auto status = RunTarn({.args = {"auth", "status"}, .env = c.env, .home = home.Path()});
      EXPECT_THAT(status.out, HasSubstr("Token:   valid\n")) << c.name;
    } else {
      // When trust fails, login stops before writing any config.
      EXPECT_EQ(login.exit_code, 1) << c.name;
      EXPECT_THAT(login.err, HasSubstr("SSL certificate problem: unable to get local issuer "
                                       "certificate"))
          << c.name;
      EXPECT_FALSE(home.Exists(kConfig)) << c.name;
      EXPECT_EQ(health.exit_code, 1) << c.name;
      EXPECT_THAT(health.err, HasSubstr("SSL certificate problem")) << c.name;
    }
  }
}

TEST(TLSTrustTest, LoginPinsTheCertificateAndLaterConnectionsAcceptOnlyThatOne) {
  auto certificate = MakeLeaf("127.0.0.183", nullptr);
  auto replacement = MakeLeaf("127.0.0.183", nullptr);
  ASSERT_TRUE(certificate && replacement);
  // Two self-signed leaves for the same host, with different fingerprints. The first is served at
  // the start, and the second replaces it later through Reissue.
  const std::string fp = certificate->Fingerprint();
  const std::string new_fp = replacement->Fingerprint();
  auto host = TLSHost::Start("127.0.0.183", *certificate);
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  // Every run in this test shares one scratch home, so each step sees the config and pins left by
  // the previous steps.
  auto tarn = [&](std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home.Path()});
  };
  const std::vector<std::string> login = {
      "auth", "login", "https://127.0.0.183", "--username", "admin", "--password", "secret"};
  // Appends more to args and returns the combined vector.
  auto with = [&](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  // Without a terminal: the certificate error, its fingerprint and the option to pin it; the
  // password never reaches the host.
  auto refused = tarn(login);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("Error: Get \"" + (*host)->URL() +
                                     "/\": SSL certificate problem: self-signed certificate\n"));
  EXPECT_THAT(refused.err, HasSubstr("--accept-certificate " + fp + "\n"));
  // Another fingerprint is refused.
  auto wrong = tarn(with(login, {"--accept-certificate", new_fp}));
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_THAT(wrong.err, HasSubstr("presents the certificate with SHA-256 fingerprint " + fp +
                                   ", not " + new_fp + " as given with --accept-certificate"));
  auto malformed = tarn(with(login, {"--accept-certificate", "AB:CD"}));
  EXPECT_EQ(malformed.exit_code, 1);
  EXPECT_THAT(malformed.err, HasSubstr("--accept-certificate: invalid SHA-256 fingerprint"));
  // None of the three failed attempts sent the login request, and no config or pins file was
  // written.
  EXPECT_FALSE((*host)->LoginRequested());
  EXPECT_FALSE(home.Exists(kConfig));
  EXPECT_FALSE(home.Exists(kPins));

  // The fingerprint in any case, with or without colons.
  std::string typed;
  // Drops the colons and lowercases the fingerprint, turning "AB:CD" into "abcd", to show that
  // --accept-certificate takes that form too.
  for (char ch : fp) {
    if (ch != ':') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  auto pinned = tarn(with(login, {"--accept-certificate", typed}));
  ASSERT_EQ(pinned.exit_code, 0) << pinned.err;
  EXPECT_EQ(pinned.out, "Logged in as \"pin-nas\" (Pin NAS, TN-4)\nHost:  " + (*host)->URL() +
                            "\nPinned certificate: " + fp + "\n");
  // The pin is stored under the profile name in pins.yaml, and the config file does not contain
  // the fingerprint.
  EXPECT_EQ(home.ReadFile(kPins), "pins:\n    pin-nas: " + fp + "\n");
  EXPECT_THAT(home.ReadFile(kConfig), Not(HasSubstr(fp)));

  auto health = tarn({"device", "health"});
  EXPECT_EQ(health.exit_code, 0) << health.err;
  EXPECT_EQ(health.out, "fine\n");
  auto status = tarn({"auth", "status"});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("Token:   valid\n"));
  EXPECT_THAT(status.out, HasSubstr("TLS:     pinned " + fp + "\n"));
  auto status_json = tarn({"auth", "status", "-o", "json"});
  EXPECT_THAT(status_json.out, HasSubstr("\"pinned_certificate\": \"" + fp + "\""));

  // A changed certificate fails loudly and says how to pin the new one.
  ASSERT_TRUE((*host)->Reissue(*replacement));
  auto changed = tarn({"device", "health"});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_THAT(changed.err, HasSubstr("the certificate of profile \"pin-nas\" has changed: pinned " +
                                     fp + ", presented " + new_fp + "; "));
  EXPECT_THAT(changed.err, HasSubstr("tarn auth login " + (*host)->URL() +
                                     " --alias pin-nas --accept-certificate " + new_fp));
  // Repeating login with the new fingerprint replaces the stored pin, and health works again.
  auto repinned = tarn(with(login, {"--accept-certificate", new_fp}));
  EXPECT_EQ(repinned.exit_code, 0) << repinned.err;
  EXPECT_EQ(home.ReadFile(kPins), "pins:\n    pin-nas: " + new_fp + "\n");
  EXPECT_EQ(tarn({"device", "health"}).exit_code, 0);

  // Logging out forgets the pin.
  auto logout = tarn({"auth", "logout"});
  EXPECT_EQ(logout.exit_code, 0) << logout.err;
  EXPECT_THAT(home.ReadFile(kPins), Not(HasSubstr("pin-nas")));
}

TEST(TLSTrustTest, APinnedCertificateMustStillNameTheHost) {
  // The certificate names another address, so even its exact fingerprint given as a pin cannot
  // stand in for the host-name check. Login fails before writing config.
  auto elsewhere = MakeLeaf("127.0.0.99", nullptr);
  ASSERT_TRUE(elsewhere);
  auto host = TLSHost::Start("127.0.0.184", *elsewhere);
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  auto login = RunTarn({.args = {"auth", "login", "https://127.0.0.184", "--token", "t",
                                 "--accept-certificate", elsewhere->Fingerprint()},
                        .home = home.Path()});
  EXPECT_EQ(login.exit_code, 1);
  EXPECT_THAT(login.err, HasSubstr("127.0.0.184"));
  EXPECT_THAT(login.err, HasSubstr("no alternative certificate subject name matches target host "
                                   "name '127.0.0.184'"));
  EXPECT_FALSE(home.Exists(kConfig));

  // A pin stored for the profile does not lift the name check either.
  home.WriteFile(kConfig, configFor("odd", (*host)->URL()), 0600);
  home.WriteFile(kPins, "pins:\n    odd: " + elsewhere->Fingerprint() + "\n", 0600);
  auto health = RunTarn({.args = {"device", "health"}, .home = home.Path()});
  EXPECT_EQ(health.exit_code, 1);
  EXPECT_THAT(health.err, HasSubstr("no alternative certificate subject name matches target host "
                                    "name '127.0.0.184'"));
}

TEST(TLSTrustTest, OnATerminalLoginShowsTheFingerprintAndAsks) {
  auto certificate = MakeLeaf("127.0.0.185", nullptr);
  ASSERT_TRUE(certificate);
  const std::string fp = certificate->Fingerprint();
  auto host = TLSHost::Start("127.0.0.185", *certificate);
  ASSERT_TRUE(host) << host.error().message();
  struct Case {
    const char* answer;
    bool pinned;
  } cases[] = {{"y\n", true}, {"\n", false}, {"no\n", false}};
  for (const auto& c : cases) {
    ScratchDir home;
    // The answer is typed once the prompt text shows up on the terminal, and the prompt follows
    // the error and the fingerprint on stderr.
    auto login = RunTarn({.args = {"auth", "login", "https://127.0.0.185", "--token", kToken},
                          .home = home.Path(),
                          .terminal_in = true,
                          .typed = {{"pin it for this host? [y/N]: ", c.answer}}});
    EXPECT_THAT(login.err, HasSubstr("The certificate of " + (*host)->URL() +
                                     " is not trusted: Get \"" + (*host)->URL() +
                                     "/\": SSL certificate problem: self-signed certificate\n"
                                     "SHA-256 fingerprint: " +
                                     fp +
                                     "\nTrust this certificate and pin it for this host? "
                                     "[y/N]: "))
        << c.answer;
    if (c.pinned) {
      EXPECT_EQ(login.exit_code, 0) << login.err;
      EXPECT_THAT(login.out, HasSubstr("Pinned certificate: " + fp + "\n"));
      EXPECT_EQ(home.ReadFile(kPins), "pins:\n    pin-nas: " + fp + "\n");
    } else {
      // A refused certificate leaves neither a config file nor a pins file behind.
      EXPECT_EQ(login.exit_code, 1) << c.answer;
      EXPECT_THAT(login.err,
                  HasSubstr("Error: the certificate of " + (*host)->URL() + " was not accepted\n"));
      EXPECT_FALSE(home.Exists(kConfig)) << c.answer;
      EXPECT_FALSE(home.Exists(kPins)) << c.answer;
    }
  }
}

}  // namespace
}  // namespace tarn::testsupport
