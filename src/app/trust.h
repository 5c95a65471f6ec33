#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/tls.h"

namespace tarn::app {

// The trust store the environment names, read as curl(1) reads it: CURL_CA_BUNDLE is the CA
// bundle to use; without it, SSL_CERT_FILE names the bundle and SSL_CERT_DIR the directory of
// hashed certificates, each replacing only its own default. Unset and empty mean the same.
http::TLSSettings TrustFromEnvironment(
    const std::function<std::optional<std::string>(std::string_view)>& getenv);

}  // namespace tarn::app
