// The skill and release archives from the portal (gzip-compressed tar). Unpacking the skill
// archive must never write outside its destination; the release archive yields at most one
// executable of bounded size.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmd/skillcmd/extract.h"
#include "cmd/updatecmd/extract.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory per process: <root>/in.tar.gz and <root>/a/b/dest/, deep enough that an
// entry climbing out of dest with up to three ".." still lands where it can be seen.
const fs::path& root() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "tarn-fuzz-archive-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto binary = tarn::cmd::updatecmd::extractBinary(bytes, 1 << 20);
  if (binary && binary->size() > (1 << 20)) __builtin_trap();

  const fs::path archive = root() / "in.tar.gz";
  const fs::path dest = root() / "a" / "b" / "dest";
  std::error_code ec;
  fs::remove_all(root() / "a", ec);
  fs::create_directories(dest);
  std::ofstream(archive, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  (void)tarn::cmd::skillcmd::extract(archive.string(), dest.string());
  // Whatever the archive holds, nothing appears beside dest or above it, and dest holds
  // regular files and directories only.
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    const fs::path& p = entry.path();
    if (p == archive || p == root() / "a" || p == root() / "a" / "b" || p == dest) continue;
    if (std::mismatch(dest.begin(), dest.end(), p.begin(), p.end()).first != dest.end()) {
      __builtin_trap();
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(dest)) {
    if (!entry.is_regular_file() && !entry.is_directory()) __builtin_trap();
  }
  return 0;
}
