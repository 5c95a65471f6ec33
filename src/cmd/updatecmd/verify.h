#pragma once

#include <string_view>

#include "core/error.h"
#include "output/streams.h"
#include "portal/checksums.h"

namespace tarn::cmd::updatecmd {

// The digest a checksums list gives for a name (portal/checksums.h, shared with skill).
using portal::ExpectedDigest;

// Checks the archive's SHA-256 digest against the checksums list, case-sensitively, and writes
// "sha256 OK" when it matches. Fails with "no checksum entry for <name>" or with
// "sha256 mismatch for <name>" and both digests.
Result<void> verifySHA256(output::Streams& io, std::string_view archive, std::string_view name,
                          std::string_view checksums);

}  // namespace tarn::cmd::updatecmd
