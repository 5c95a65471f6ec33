#include "http/certificate_check.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

#include "core/strings.h"
#include "http/url.h"

namespace tarn::http {

namespace {

// The OpenSSL functions the check calls, resolved at run time from the libraries libcurl itself
// loaded (same names, so the same objects): linking them would add their load time to every
// start of tarn.
struct OpenSSLApi {
  decltype(&SSL_CTX_set_cert_verify_callback) set_cert_verify_callback;
  decltype(&X509_STORE_CTX_get0_cert) store_leaf;
  decltype(&X509_STORE_CTX_set_error) store_set_error;
  decltype(&X509_verify_cert) verify_cert;
  decltype(&X509_digest) digest;
  decltype(&EVP_sha256) sha256;
};

template <typename F>
bool resolveSymbol(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

Result<OpenSSLApi> loadOpenSSL() {
  auto fail = [](const char* what) {
    const char* reason = dlerror();
    return Fail(
        Error::Format("loading {}: {}", what, reason != nullptr ? reason : "unknown error"));
  };
  void* ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
  if (ssl == nullptr) return fail("libssl");
  void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (crypto == nullptr) return fail("libcrypto");
  OpenSSLApi api{};
  if (!resolveSymbol(ssl, "SSL_CTX_set_cert_verify_callback", api.set_cert_verify_callback)) {
    return fail("libssl");
  }
  bool ok = resolveSymbol(crypto, "X509_STORE_CTX_get0_cert", api.store_leaf) &&
            resolveSymbol(crypto, "X509_STORE_CTX_set_error", api.store_set_error) &&
            resolveSymbol(crypto, "X509_verify_cert", api.verify_cert) &&
            resolveSymbol(crypto, "X509_digest", api.digest) &&
            resolveSymbol(crypto, "EVP_sha256", api.sha256);
  if (!ok) return fail("libcrypto");
  // Both stay loaded: libcurl keeps using them.
  return api;
}

Result<const OpenSSLApi*> openSSL() {
  static std::once_flag once;
  static const Result<OpenSSLApi>* loaded = nullptr;
  std::call_once(once, [] { loaded = new Result<OpenSSLApi>(loadOpenSSL()); });
  if (!*loaded) return Fail(loaded->error());
  return &**loaded;
}

int verifyCallback(X509_STORE_CTX* store, void* check) {
  return static_cast<CertificateCheck*>(check)->VerifyLeaf(store);
}

CURLcode onSSLContext(CURL*, void* ssl_ctx, void* check) {
  auto api = openSSL();
  if (!api) return CURLE_SSL_CERTPROBLEM;
  (*api)->set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), &verifyCallback, check);
  return CURLE_OK;
}

bool isHTTPS(const std::string& url) {
  return url.size() > 8 && ToLower(std::string_view(url).substr(0, 8)) == "https://";
}

}  // namespace

Result<void> CertificateCheck::Apply(const CurlApi& api, CURL* h, const TLSSettings& tls,
                                     const std::string& url) {
  if (tls.insecure) return Ok();
  auto set = api.easy_setopt;
  if (!tls.ca_file.empty()) set(h, CURLOPT_CAINFO, tls.ca_file.c_str());
  if (!tls.ca_path.empty()) set(h, CURLOPT_CAPATH, tls.ca_path.c_str());
  if (!isHTTPS(url)) return Ok();
  if (tls.pins) {
    auto target = ParseURL(url);
    if (!target) return Fail(target.error());
    pin_ = tls.pins(target->hostname);
  }
  seen_ = tls.seen;
  if (!pin_ && !seen_) return Ok();

  auto ssl = openSSL();
  if (!ssl) return Fail(ssl.error());
  if (set(h, CURLOPT_SSL_CTX_FUNCTION, &onSSLContext) != CURLE_OK) {
    return Fail("checking a pinned certificate needs libcurl built with OpenSSL");
  }
  set(h, CURLOPT_SSL_CTX_DATA, this);
  // The check runs only during a handshake, and what it let through must not serve a request
  // that expects another check: a new connection every time, closed afterwards, and no TLS
  // session to resume (a resumed session skips the certificate).
  set(h, CURLOPT_FRESH_CONNECT, 1L);
  set(h, CURLOPT_FORBID_REUSE, 1L);
  set(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  return Ok();
}

int CertificateCheck::VerifyLeaf(void* raw_store) {
  auto* store = static_cast<X509_STORE_CTX*>(raw_store);
  const OpenSSLApi& ssl = **openSSL();  // loaded by Apply before any handshake
  presented_.clear();
  if (X509* leaf = ssl.store_leaf(store)) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ssl.digest(leaf, ssl.sha256(), md, &length) == 1) {
      presented_ = FormatFingerprint(md, length);
    }
  }
  if (seen_ && !presented_.empty()) seen_->Record(presented_);
  if (!pin_) return ssl.verify_cert(store);
  if (!presented_.empty() && presented_ == pin_->sha256) {
    // curl reads the verification result after the handshake: it must say the chain is fine.
    ssl.store_set_error(store, X509_V_OK);
    return 1;
  }
  mismatch_ = true;
  ssl.store_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

Error CertificateCheck::Failure(CURLcode rc, std::string curl_text) const {
  if (mismatch_ && pin_) {
    if (pin_->Changed) {
      Error changed = pin_->Changed(presented_);
      return Error(changed.message(), CertificateErrorCode());
    }
    return Error(Error::Format("the host presents certificate {}, not the pinned {}", presented_,
                               pin_->sha256)
                     .message(),
                 CertificateErrorCode());
  }
  if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE ||
      rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
    return Error(std::move(curl_text), CertificateErrorCode());
  }
  return Error(std::move(curl_text));
}

}  // namespace tarn::http
