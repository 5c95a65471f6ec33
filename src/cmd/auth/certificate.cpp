#include "cmd/auth/certificate.h"

#include <fmt/format.h>

#include <chrono>

#include "cmd/auth/prompt.h"
#include "core/strings.h"
#include "http/url.h"

namespace tarn::cmd::auth {

namespace {

// A host that does not answer within this time is left to the exchange that follows (or to the
// first command that uses the profile) to report.
constexpr std::chrono::seconds kCertificateCheckTimeout{10};

bool isHTTPSHost(const std::string& host) { return ToLower(host).starts_with("https://"); }

}  // namespace

Result<std::string> chooseCertificate(const PinnedClientFunc& clients, const http::Context& ctx,
                                      const std::string& host, const std::string& accept,
                                      output::Streams& io) {
  if (!isHTTPSHost(host)) {
    if (!accept.empty()) {
      return Fail(
          Error::Format("--accept-certificate needs an https host, not {}", http::RedactURL(host)));
    }
    return std::string();
  }
  auto seen = std::make_shared<http::SeenCertificates>();
  http::Request request;
  request.url = host + "/";
  request.context = ctx.WithTimeout(kCertificateCheckTimeout);
  request.body_limit = 0;
  request.follow_redirects = false;
  // The answer does not matter, only whether the handshake accepted the certificate.
  auto answered = clients(accept, seen)->Do(request);
  if (answered || !http::IsCertificateError(answered.error())) return accept;

  std::string presented = seen->Last();
  std::string shown = http::RedactURL(host);
  if (!accept.empty()) {
    // The given certificate itself was refused (it names another host, say): that is the error.
    if (presented.empty() || presented == accept) return Fail(answered.error());
    return Fail(Error::Format(
        "{} presents the certificate with SHA-256 fingerprint {}, not {} as given with "
        "--accept-certificate; refusing it",
        shown, presented, accept));
  }
  // No certificate seen: the trust store itself could not be read; nothing to offer.
  if (presented.empty()) return Fail(answered.error());
  if (!io.in_is_terminal) {
    return Fail(Error(fmt::format("{}\nthe certificate's SHA-256 fingerprint is {}; if you trust "
                                  "it, log in again with --accept-certificate {}",
                                  answered.error().message(), presented, presented),
                      http::CertificateErrorCode()));
  }
  *io.err << fmt::format("The certificate of {} is not trusted: {}\nSHA-256 fingerprint: {}\n",
                         shown, answered.error().message(), presented);
  if (!confirmYes(io, "Trust this certificate and pin it for this host?")) {
    return Fail(Error::Format("the certificate of {} was not accepted", shown));
  }
  return presented;
}

}  // namespace tarn::cmd::auth
