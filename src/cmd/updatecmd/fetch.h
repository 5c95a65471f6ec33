#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "http/context.h"
#include "output/streams.h"
#include "portal/portal.h"

namespace tarn::cmd::updatecmd {

// This build's operating system and processor as release archive names spell them.
extern const char* const kOS;
extern const char* const kArch;

// "linux-amd64-tarn-v0.2.8.tar.gz" for version v0.2.8 on this build.
std::string archiveName(std::string_view version);

// Downloads the release archive of version and its checksums list from the portal, verifies
// the archive and returns the executable inside it. Writes "downloading <archive> ..." first.
// With a release key (portal/checksums.h; empty for none) the checksums list is trusted only
// once its signature verifies, and "signature OK" comes before "sha256 OK". Nothing is written
// to disk.
Result<std::string> fetchVerifiedBinary(const portal::Client& portal, const http::Context& ctx,
                                        output::Streams& io, const std::string& version,
                                        std::string_view release_key = {});

}  // namespace tarn::cmd::updatecmd
