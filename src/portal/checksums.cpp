/*
 * Looks up a file's digest in a sha256sum-style checksums list and compares it with the SHA-256 of
 * given data, and fetches that list, checking its Ed25519 signature when a release key is
 * supplied. The text FetchChecksums returns is what ExpectedDigest and CheckSHA256 then read.
 * Lines are split into white-space fields by a local helper, and the key's base64 line is wrapped
 * in PEM markers before parsing.
 */
#include "portal/checksums.h"

#include <vector>

#include "core/strings.h"
#include "digest/ed25519.h"
#include "digest/sha256.h"

namespace tarn::portal {

namespace {

// The six white-space characters that isspace reports in the C locale, tested directly so the
// result does not depend on locale.
bool isChecksumSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits on runs of white space and drops empty fields: "  abc  f.tar.gz\r" gives {"abc",
// "f.tar.gz"}, so lists with CRLF endings parse too.
std::vector<std::string_view> checksumFields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isChecksumSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isChecksumSpace(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The release key as the PEM text libcrypto reads.
std::string releaseKeyPEM(std::string_view release_key) {
  // Trimming means a key with surrounding blanks or a trailing line feed still gives one base64
  // line between the markers.
  return "-----BEGIN PUBLIC KEY-----\n" + std::string(TrimSpace(release_key)) +
         "\n-----END PUBLIC KEY-----\n";
}

}  // namespace

std::optional<std::string> ExpectedDigest(std::string_view checksums, std::string_view name) {
  // The first matching line wins. A line with three fields, or one whose name field carries a
  // leading '*', never matches.
  for (const std::string& line : Split(checksums, '\n')) {
    auto f = checksumFields(line);
    if (f.size() == 2 && f[1] == name) return std::string(f[0]);
  }
  return std::nullopt;
}

Result<void> CheckSHA256(std::string_view data, std::string_view name, std::string_view checksums) {
  // The entry is looked up before hashing, so a missing entry fails without hashing the data.
  std::optional<std::string> expected = ExpectedDigest(checksums, name);
  if (!expected) return Fail(Error::Format("no checksum entry for {}", name));
  auto actual = digest::SHA256Hex(data);
  if (!actual) return Fail(actual.error());
  // A plain string comparison, so the hex must match in case as well as digits.
  if (*actual != *expected) {
    return Fail(Error::Format("sha256 mismatch for {}\n  expected {}\n  actual   {}", name,
                              *expected, *actual));
  }
  return Ok();
}

Result<std::string> FetchChecksums(const Client& portal, const http::Context& ctx,
                                   const std::string& dir, std::string_view version,
                                   std::string_view release_key) {
  auto checksums = portal.Fetch(ctx, dir + "/checksums.txt");
  // A failed list fetch is returned unchanged. With an empty key, the list is returned unverified
  // and the signature is never requested.
  if (!checksums || release_key.empty()) return checksums;
  auto signature = portal.Fetch(ctx, dir + "/checksums.txt.sig");
  if (!signature) {
    return Fail(Error::Wrapf(signature.error(), "fetching the signature for {}: {}", version));
  }
  // The key is parsed only after the signature has been fetched, so a bad key surfaces only when a
  // signature exists.
  auto key = digest::Ed25519PublicKey::FromPEM(releaseKeyPEM(release_key));
  if (!key) return Fail(Error::Wrap("the built-in release key", key.error()));
  auto verified = key->Verify(*checksums, *signature);
  if (!verified) {
    return Fail(Error::Wrapf(verified.error(), "checksums.txt.sig for {}: {}", version));
  }
  if (!*verified) {
    return Fail(Error::Format(
        "checksums.txt.sig for {}: signature does not verify with the built-in release key",
        version));
  }
  return checksums;
}

}  // namespace tarn::portal
