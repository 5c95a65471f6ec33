/*
 * Runs the shared portal SHA-256 check and reports success on the output stream only when it
 * passes.
 */
#include "cmd/updatecmd/verify.h"

namespace tarn::cmd::updatecmd {

Result<void> verifySHA256(output::Streams& io, std::string_view archive, std::string_view name,
                          std::string_view checksums) {
  if (auto checked = portal::CheckSHA256(archive, name, checksums); !checked) return checked;
  *io.out << "sha256 OK\n";
  return Ok();
}

}  // namespace tarn::cmd::updatecmd
