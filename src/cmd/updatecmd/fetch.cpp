/*
 * Fetches the release archive for this build's platform, checks it against the release's checksums
 * list and returns the executable inside it. The platform names are fixed at compile time, so a
 * build for an unlisted system or processor does not compile.
 */
#include "cmd/updatecmd/fetch.h"

#include <fmt/format.h>

#include "api/escape.h"
#include "cmd/updatecmd/extract.h"
#include "cmd/updatecmd/verify.h"
#include "portal/checksums.h"

namespace tarn::cmd::updatecmd {

#if defined(__linux__)
const char* const kOS = "linux";
#else
#error "release archives are named for linux builds only"
#endif

#if defined(__x86_64__)
const char* const kArch = "amd64";
#elif defined(__aarch64__)
const char* const kArch = "arm64";
#elif defined(__i386__)
const char* const kArch = "386";
#elif defined(__riscv) && __riscv_xlen == 64
const char* const kArch = "riscv64";
#else
#error "unknown processor architecture for release archive names"
#endif

std::string archiveName(std::string_view version) {
  // On an arm64 build, version "v1.0" gives "linux-arm64-tarn-v1.0.tar.gz".
  return fmt::format("{}-{}-tarn-{}.tar.gz", kOS, kArch, version);
}

Result<std::string> fetchVerifiedBinary(const portal::Client& portal, const http::Context& ctx,
                                        output::Streams& io, const std::string& version,
                                        std::string_view release_key) {
  std::string name = archiveName(version);
  // The version may come from the portal's latest.txt: escaped, it names one directory and
  // cannot lead the requests anywhere else on the portal.
  std::string dir = fmt::format("{}/dl/{}", portal.Base(), api::EscapePathSegment(version));
  *io.out << fmt::format("downloading {} ...\n", name);
  io.out->flush();
  // The archive name is escaped too, and the whole archive is held in memory for both hashing and
  // extraction.
  auto archive = portal.Fetch(ctx, dir + "/" + api::EscapePathSegment(name));
  if (!archive) return Fail(archive.error());
  auto checksums = portal::FetchChecksums(portal, ctx, dir, version, release_key);
  if (!checksums) return Fail(checksums.error());
  // Printed only when a key was given, and only after FetchChecksums has succeeded.
  if (!release_key.empty()) *io.out << "signature OK\n";
  if (auto verified = verifySHA256(io, *archive, name, *checksums); !verified) {
    return Fail(verified.error());
  }
  // Extraction runs only after the digest matches, and it uses the default size limit.
  return extractBinary(*archive);
}

}  // namespace tarn::cmd::updatecmd
