#pragma once

// Which certificate a login trusts for an https host.

#include <functional>
#include <memory>
#include <string>

#include "core/error.h"
#include "http/context.h"
#include "http/transport.h"
#include "output/streams.h"

namespace tarn::cmd::auth {

// A verifying client that accepts, besides what the trust store vouches for, the one certificate
// with fingerprint pin ("" for none), and records the certificates presented in seen (if set).
using PinnedClientFunc = std::function<http::ClientPtr(
    const std::string& pin, std::shared_ptr<http::SeenCertificates> seen)>;

// Connects to host (a normalised base URL) and decides which certificate to pin for it; "" when
// none is needed (an http host, a certificate the trust store vouches for, a host that did not
// answer, or --insecure).
//   - accept (--accept-certificate, already in fingerprint form) is pinned when the host presents
//     exactly that certificate; another certificate is refused.
//   - Without accept, a certificate that does not verify is shown with its fingerprint and pinned
//     after the user agrees on a terminal; without a terminal the login fails with the
//     certificate error and a hint naming --accept-certificate.
// The host name must match the certificate in every case.
Result<std::string> chooseCertificate(const PinnedClientFunc& clients, const http::Context& ctx,
                                      const std::string& host, const std::string& accept,
                                      output::Streams& io);

}  // namespace tarn::cmd::auth
