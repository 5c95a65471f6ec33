/*
 * Turns the environment into TLS trust settings: a non-empty CURL_CA_BUNDLE alone sets the CA
 * file; otherwise SSL_CERT_FILE and SSL_CERT_DIR each fill their own field.
 */
#include "app/trust.h"

namespace tarn::app {

http::TLSSettings TrustFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view)>& getenv) {
  auto value = [&](std::string_view name) { return getenv ? getenv(name).value_or("") : ""; };
  http::TLSSettings tls;
  if (std::string bundle = value("CURL_CA_BUNDLE"); !bundle.empty()) {
    tls.ca_file = std::move(bundle);
    return tls;
  }
  tls.ca_file = value("SSL_CERT_FILE");
  tls.ca_path = value("SSL_CERT_DIR");
  return tls;
}

}  // namespace tarn::app
