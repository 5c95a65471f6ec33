/*
 * Writes a list of TarEntry values into an in-memory pax-restricted tar stream, gzip-compressed or
 * plain, and hashes strings with SHA-256. MakeTar drives one libarchive writer whose output
 * callback appends to the returned string; each entry gets a header and then, for regular files
 * only, its data. Any libarchive failure aborts the process with the library's message.
 */
#include "tests/support/tar_gz.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarn::testsupport {

namespace {

[[noreturn]] void die(struct archive* a, const char* what) {
  std::fprintf(stderr, "MakeTar: %s: %s\n", what, a ? archive_error_string(a) : "");
  std::abort();
}

// ARCHIVE_WARN counts as success; only worse codes abort.
void check(struct archive* a, int rc, const char* what) {
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) die(a, what);
}

// kFile and kHardLink both fall to AE_IFREG; MakeTar sets hard links up separately.
unsigned filetype(TarEntry::Kind kind) {
  switch (kind) {
    case TarEntry::kDir:
      return AE_IFDIR;
    case TarEntry::kSymlink:
      return AE_IFLNK;
    case TarEntry::kCharDevice:
      return AE_IFCHR;
    case TarEntry::kBlockDevice:
      return AE_IFBLK;
    case TarEntry::kFifo:
      return AE_IFIFO;
    default:
      return AE_IFREG;
  }
}

// Returning the full size tells libarchive every byte was taken; user is the address of MakeTar's
// output string.
la_ssize_t writeToString(struct archive*, void* user, const void* data, size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string MakeTar(const std::vector<TarEntry>& entries, bool gzip) {
  std::string out;
  struct archive* a = archive_write_new();
  if (a == nullptr) die(nullptr, "archive_write_new");
  check(a, archive_write_set_format_pax_restricted(a), "format");
  check(a, gzip ? archive_write_add_filter_gzip(a) : archive_write_add_filter_none(a), "filter");
  // A last block of 1 byte means the output is not padded out to a full block after the archive
  // ends.
  check(a, archive_write_set_bytes_in_last_block(a, 1), "block");
  // The output string must outlive the writer; the open and close callbacks are not needed.
  check(a, archive_write_open2(a, &out, nullptr, &writeToString, nullptr, nullptr), "open");
  for (const TarEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    // One fixed mtime for every entry keeps the tar headers identical from run to run.
    archive_entry_set_mtime(entry, 1700000000, 0);
    // A hard link is stored as a regular-file header naming its target, with size 0 and no data.
    if (e.kind == TarEntry::kHardLink) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.link.c_str());
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_filetype(entry, filetype(e.kind));
      if (e.kind == TarEntry::kSymlink) archive_entry_set_symlink(entry, e.link.c_str());
      if (e.kind == TarEntry::kCharDevice || e.kind == TarEntry::kBlockDevice) {
        // Both device kinds get the same device number.
        archive_entry_set_rdev(entry, makedev(1, 3));
      }
      // A kFile with empty content and zero_size 1048576 gets size 1048576; one with content "abc"
      // gets 3 even when zero_size is set; every other kind gets 0.
      long long size = e.kind != TarEntry::kFile ? 0
                       : e.zero_size >= 0 && e.content.empty()
                           ? e.zero_size
                           : static_cast<long long>(e.content.size());
      archive_entry_set_size(entry, size);
    }
    check(a, archive_write_header(a, entry), "header");
    if (e.kind == TarEntry::kFile) {
      if (e.zero_size >= 0 && e.content.empty()) {
        // A 64 KiB buffer of zeros is reused: zero_size 150000 is written as 65536, 65536 and
        // 18928 bytes.
        const std::string zeros(64 << 10, '\0');
        for (long long left = e.zero_size; left > 0;) {
          size_t n = static_cast<size_t>(std::min<long long>(left, zeros.size()));
          if (archive_write_data(a, zeros.data(), n) < 0) die(a, "data");
          left -= static_cast<long long>(n);
        }
      } else if (!e.content.empty() &&
                 archive_write_data(a, e.content.data(), e.content.size()) < 0) {
        die(a, "data");
      }
    }
    archive_entry_free(entry);
  }
  // Closing flushes the final blocks and any gzip trailer into out.
  check(a, archive_write_close(a), "close");
  archive_write_free(a);
  return out;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // SHA-256 gives 32 bytes, written high nibble first as 64 hex digits.
  EVP_Digest(data.data(), data.size(), md, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0x0f];
  }
  return out;
}

}  // namespace tarn::testsupport
