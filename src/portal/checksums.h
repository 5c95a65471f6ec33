#pragma once

// A release's checksums list, <base>/dl/<version>/checksums.txt: "<sha256>  <file name>" lines
// as sha256sum writes them, for the release archives and the skill archive of that release.
// When the build carries a release key, the list counts only with a valid signature beside it,
// checksums.txt.sig: the raw 64-byte Ed25519 signature of the list's exact bytes.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "http/context.h"
#include "portal/portal.h"

namespace tarn::portal {

// The digest a checksums list gives for name: the first field of the first line that holds
// exactly two fields (separated by runs of white space) and whose second field is name.
// Lines in the binary-mode form ("<digest> *<name>") do not count.
std::optional<std::string> ExpectedDigest(std::string_view checksums, std::string_view name);

// Checks the SHA-256 digest of data against the list's entry for name, case-sensitively.
// Fails with "no checksum entry for <name>" or "sha256 mismatch for <name>" and both digests.
Result<void> CheckSHA256(std::string_view data, std::string_view name, std::string_view checksums);

// The checksums list in the release directory dir (a URL) of version. release_key is the
// release public key: the base64 line of an Ed25519 public key in PEM form, as
// `openssl pkey -pubout` writes it (MCowBQYDK2VwAyEA...). Empty, the list is fetched and
// returned as it is. Otherwise dir/checksums.txt.sig is fetched next and the list is returned
// only when the signature verifies over its exact bytes; a missing signature fails with
// "fetching the signature for <version>: GET ...: 404 Not Found", a wrong one with
// "checksums.txt.sig for <version>: signature does not verify with the built-in release key".
Result<std::string> FetchChecksums(const Client& portal, const http::Context& ctx,
                                   const std::string& dir, std::string_view version,
                                   std::string_view release_key);

}  // namespace tarn::portal
