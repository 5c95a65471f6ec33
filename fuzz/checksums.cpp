// The checksums list of a release, fetched from the portal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/updatecmd/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view name : {"tarn-linux-amd64.tar.gz", "tarn-v1.2.3-linux-amd64.tar.gz", ""}) {
    auto digest = tarn::cmd::updatecmd::ExpectedDigest(text, name);
    // The digest is a field of the list: no white space inside.
    if (digest && digest->find_first_of(" \t\n") != std::string_view::npos) __builtin_trap();
  }
  return 0;
}
