#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::updatecmd {

// The digest a checksums list gives for name: the first field of the first line that holds
// exactly two fields (separated by runs of white space) and whose second field is name.
// Lines in the binary-mode form ("<digest> *<name>") do not count.
std::optional<std::string> ExpectedDigest(std::string_view checksums, std::string_view name);

// Checks the archive's SHA-256 digest against the checksums list, case-sensitively, and writes
// "sha256 OK" when it matches. Fails with "no checksum entry for <name>" or with
// "sha256 mismatch for <name>" and both digests.
Result<void> verifySHA256(output::Streams& io, std::string_view archive, std::string_view name,
                          std::string_view checksums);

}  // namespace tarn::cmd::updatecmd
