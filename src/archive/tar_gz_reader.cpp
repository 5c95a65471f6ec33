/*
 * Wraps a libarchive read handle to walk a gzip-compressed tar archive from memory or from a file
 * descriptor. Each factory resolves the libarchive table, checks the two gzip magic bytes itself,
 * makes a handle with only the gzip filter and tar format enabled, opens it, and then checks that
 * libarchive really decoded gzip. Next advances to the following header and Read drains the
 * current entry's data up to a limit. A reader exists only after a factory has loaded the library,
 * so its methods dereference Libarchive() directly.
 */
#include "archive/tar_gz_reader.h"

#include <unistd.h>

#include "archive/libarchive_api.h"

namespace tarn::archive {

namespace {

const Error kNotGzip("gzip: invalid header");

// True only for two or more bytes starting 0x1f 0x8b, so empty or one-byte input is refused before
// libarchive sees it.
bool gzipMagic(std::string_view head) {
  return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
         static_cast<unsigned char>(head[1]) == 0x8b;
}

// libarchive reports file types and links separately; tar's flag is derived from both.
int typeFlagOf(const LibarchiveApi& api, struct archive_entry* e) {
  // A hard link wins over whatever file type the entry reports.
  if (api.entry_hardlink(e) != nullptr) return kTypeHardLink;
  switch (api.entry_filetype(e)) {
    case AE_IFREG:
      return kTypeRegular;
    case AE_IFLNK:
      return kTypeSymlink;
    case AE_IFCHR:
      return kTypeCharDevice;
    case AE_IFBLK:
      return kTypeBlockDevice;
    case AE_IFDIR:
      return kTypeDirectory;
    case AE_IFIFO:
      return kTypeFifo;
    default:
      // Anything else (a socket) has no tar flag of its own; it is never a regular file.
      return kTypeFifo;
  }
}

}  // namespace

TarGzReader::~TarGzReader() {
  if (a_ != nullptr) (*Libarchive())->read_free(a_);
}

Error TarGzReader::lastError(std::string_view fallback) const {
  const char* text = (*Libarchive())->error_string(a_);
  return Error(text != nullptr ? std::string(text) : std::string(fallback));
}

Result<std::unique_ptr<TarGzReader>> TarGzReader::make(const LibarchiveApi& api) {
  std::unique_ptr<TarGzReader> r(new TarGzReader);
  r->a_ = api.read_new();
  if (r->a_ == nullptr) return Fail("reading archive: out of memory");
  api.read_support_filter_gzip(r->a_);
  api.read_support_format_tar(r->a_);
  return r;
}

Result<void> TarGzReader::opened(int rc) {
  const LibarchiveApi& api = **Libarchive();
  // ARCHIVE_WARN still counts as opened; worse codes fail with libarchive's message when it has
  // one.
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Fail(lastError("cannot read archive"));
  // libarchive passes plain tar through even when only gzip is enabled.
  if (api.filter_code(a_, 0) != ARCHIVE_FILTER_GZIP) return Fail(kNotGzip);
  return Ok();
}

Result<std::unique_ptr<TarGzReader>> TarGzReader::FromMemory(std::string_view bytes) {
  auto api = Libarchive();
  if (!api) return Fail(api.error());
  if (!gzipMagic(bytes)) return Fail(kNotGzip);
  auto r = make(**api);
  if (!r) return Fail(r.error());
  if (auto ok = (*r)->opened((*api)->read_open_memory((*r)->a_, bytes.data(), bytes.size())); !ok) {
    return Fail(ok.error());
  }
  return r;
}

Result<std::unique_ptr<TarGzReader>> TarGzReader::FromFd(int fd) {
  auto api = Libarchive();
  if (!api) return Fail(api.error());
  char head[2];
  // pread reads at offset 0 without moving fd's offset; a read of 0 or 1 bytes fails the magic
  // check.
  ssize_t n = pread(fd, head, sizeof head, 0);
  if (n < 0) return Fail(Error::FromErrno("read", errno));
  if (!gzipMagic(std::string_view(head, static_cast<size_t>(n)))) return Fail(kNotGzip);
  auto r = make(**api);
  if (!r) return Fail(r.error());
  // 64 << 10 is the block size libarchive reads from fd, 65536 bytes.
  if (auto ok = (*r)->opened((*api)->read_open_fd((*r)->a_, fd, 64 << 10)); !ok) {
    return Fail(ok.error());
  }
  return r;
}

Result<std::optional<Entry>> TarGzReader::Next() {
  const LibarchiveApi& api = **Libarchive();
  struct archive_entry* e = nullptr;
  int rc = api.read_next_header(a_, &e);
  // ARCHIVE_EOF ends the walk as nullopt, while ARCHIVE_WARN still yields the entry.
  if (rc == ARCHIVE_EOF) return std::nullopt;
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Fail(lastError("cannot read archive"));
  Entry entry;
  const char* name = api.entry_pathname(e);
  entry.name = name != nullptr ? name : "";
  entry.type_flag = typeFlagOf(api, e);
  entry.size = api.entry_size(e);
  return entry;
}

Result<Content> TarGzReader::Read(size_t limit) {
  const LibarchiveApi& api = **Libarchive();
  Content content;
  char buffer[64 << 10];
  for (;;) {
    la_ssize_t n = api.read_data(a_, buffer, sizeof buffer);
    if (n < 0) return Fail(lastError("cannot read archive"));
    if (n == 0) return content;
    // bytes never grows past limit, so room stays in range. With limit 100 and 80 bytes held, a
    // further block appends 20 bytes and sets exceeded; an entry of exactly 100 bytes fills room,
    // then reads 0 and returns with exceeded false.
    size_t room = limit - content.bytes.size();
    if (static_cast<size_t>(n) > room) {
      content.bytes.append(buffer, room);
      content.exceeded = true;
      return content;
    }
    content.bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace tarn::archive
