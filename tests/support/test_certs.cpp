/*
 * Builds test certificates with OpenSSL. fresh() makes an unsigned certificate with a new P-256
 * key, a serial, a one-day validity and the CN. MakeAuthority and MakeLeaf then set the issuer
 * name, add extensions through addExtension and sign with SHA-256, so the extensions are covered
 * by the signature. A failure at any step returns a Fail result. PEM and Fingerprint only read a
 * certificate that is already built.
 */
#include "tests/support/test_certs.h"

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>

#include "http/tls.h"

namespace tarn::testsupport {

namespace {

// Serials start at 1000 and are taken atomically, so certificates made in one process get distinct
// serials.
std::atomic<long> next_serial{1000};

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Both certificates go into the context so that "hash" and "keyid:always" can read the subject's
  // and the issuer's keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so the extension made here is freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  return true;
}

// A certificate for subject with a fresh key, valid for a day, not yet signed.
Result<TestCertificate> fresh(const std::string& subject) {
  TestCertificate out;
  out.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
  out.cert.reset(X509_new(), X509_free);
  if (!out.key || !out.cert) return Fail("making a key failed");
  X509* cert = out.cert.get();
  // The value 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), next_serial++);
  // Dating notBefore a minute back means a certificate checked right after it is made is already
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, out.key.get());
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
  return out;
}

}  // namespace

std::string TestCertificate::PEM() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert.get());
  char* data = nullptr;
  // This points into the BIO's own buffer, so the text is copied before the BIO is freed.
  long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);
  return text;
}

std::string TestCertificate::Fingerprint() const {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert.get(), EVP_sha256(), md, &length);
  return http::FormatFingerprint(md, length);
}

Result<TestCertificate> MakeAuthority(const std::string& name) {
  auto ca = fresh(name);
  if (!ca) return ca;
  X509* cert = ca->cert.get();
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  if (!addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(cert, cert, NID_subject_key_identifier, "hash")) {
    return Fail("adding the authority's extensions failed");
  }
  if (X509_sign(cert, ca->key.get(), EVP_sha256()) <= 0) return Fail("signing failed");
  return ca;
}

Result<TestCertificate> MakeLeaf(const std::string& host, const TestCertificate* issuer) {
  auto leaf = fresh(host);
  if (!leaf) return leaf;
  X509* cert = leaf->cert.get();
  // With a null issuer, the leaf names itself as issuer and signs with its own key.
  X509* signer = issuer != nullptr ? issuer->cert.get() : cert;
  EVP_PKEY* signing_key = issuer != nullptr ? issuer->key.get() : leaf->key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  // An in6_addr has room for either address form; only whether parsing succeeds is used.
  in6_addr any{};
  bool is_ip =
      inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
  if (!addExtension(cert, signer, NID_subject_alt_name, (is_ip ? "IP:" : "DNS:") + host) ||
      !addExtension(cert, signer, NID_ext_key_usage, "serverAuth")) {
    return Fail("adding the leaf's extensions failed");
  }
  // This needs the issuer's subject key identifier, which MakeAuthority adds.
  if (issuer != nullptr &&
      !addExtension(cert, signer, NID_authority_key_identifier, "keyid:always")) {
    return Fail("adding the authority key identifier failed");
  }
  if (X509_sign(cert, signing_key, EVP_sha256()) <= 0) return Fail("signing failed");
  return leaf;
}

}  // namespace tarn::testsupport
