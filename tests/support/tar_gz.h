#pragma once

// Builds tar archives in memory with libarchive's writer, for tests that need good and hostile
// archives alike (links, devices, escaping names, plain tar, ...).

#include <string>
#include <vector>

namespace tarn::testsupport {

struct TarEntry {
  enum Kind { kFile, kDir, kSymlink, kHardLink, kCharDevice, kBlockDevice, kFifo };
  std::string name;  // stored exactly as given
  Kind kind = kFile;
  std::string content;  // files
  std::string link;     // link target
  int mode = 0644;      // permission bits stored in the header
  // Stored size of a file when set (>= 0) and content is empty: the writer produces that many
  // zero bytes without holding them in memory.
  long long zero_size = -1;
};

// The entries as a ustar/pax archive, gzip-compressed unless plain is set. Aborts the test
// program on a libarchive failure.
std::string MakeTar(const std::vector<TarEntry>& entries, bool gzip = true);

// The SHA-256 digest of data, 64 lowercase hexadecimal digits (computed with OpenSSL directly).
std::string Sha256Hex(const std::string& data);

}  // namespace tarn::testsupport
