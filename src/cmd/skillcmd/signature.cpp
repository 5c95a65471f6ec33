/*
 * Verifies a downloaded skill archive against the latest release's signed checksums list, printing
 * one line after each check passes.
 */
#include "cmd/skillcmd/signature.h"

#include <fmt/format.h>

#include "api/escape.h"
#include "portal/checksums.h"

namespace tarn::cmd::skillcmd {

Result<void> verifySkillArchive(const portal::Client& portal, const http::Context& ctx,
                                output::Streams& io, const std::string& latest,
                                std::string_view release_key, std::string_view archive) {
  // A version of "1.4" becomes "v1.4", while "v1.4" stays as it is.
  std::string version = latest.starts_with('v') ? latest : "v" + latest;
  // latest.txt comes from the portal: escaped, it names one directory and nothing else.
  std::string dir = fmt::format("{}/dl/{}", portal.Base(), api::EscapePathSegment(version));
  auto checksums = portal::FetchChecksums(portal, ctx, dir, version, release_key);
  // A failure to fetch or verify the list stops here, before anything is printed.
  if (!checksums) return Fail(checksums.error());
  *io.out << "signature OK\n";
  if (auto checked = portal::CheckSHA256(archive, kSkillArchiveName, *checksums); !checked) {
    return checked;
  }
  *io.out << "sha256 OK\n";
  io.out->flush();
  return Ok();
}

}  // namespace tarn::cmd::skillcmd
