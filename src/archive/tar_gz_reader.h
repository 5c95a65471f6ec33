#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

struct archive;

namespace tarn::archive {

struct LibarchiveApi;

// tar's type flags, as the header stores them ('0' is 48).
enum TypeFlag : int {
  kTypeRegular = '0',
  kTypeHardLink = '1',
  kTypeSymlink = '2',
  kTypeCharDevice = '3',
  kTypeBlockDevice = '4',
  kTypeDirectory = '5',
  kTypeFifo = '6',
};

// One entry's header.
struct Entry {
  std::string name;  // exactly as stored
  int type_flag = kTypeRegular;
  int64_t size = 0;  // of the content, as the header states it
};

// The content of an entry, read up to a limit.
struct Content {
  std::string bytes;
  bool exceeded = false;  // the entry holds more than the limit; bytes holds the limit's worth
};

// Reads a gzip-compressed tar archive entry by entry. Data that is not gzip is refused, plain
// tar included.
class TarGzReader {
 public:
  // Reads bytes, which must outlive the reader. Fails with "gzip: invalid header" when they
  // are not gzip data.
  static Result<std::unique_ptr<TarGzReader>> FromMemory(std::string_view bytes);
  // Reads the open file fd from its start; the caller keeps (and closes) fd. Same failures.
  static Result<std::unique_ptr<TarGzReader>> FromFd(int fd);

  ~TarGzReader();
  TarGzReader(const TarGzReader&) = delete;
  TarGzReader& operator=(const TarGzReader&) = delete;

  // The next entry's header, nullopt at the end of the archive, or the read error.
  Result<std::optional<Entry>> Next();
  // The current entry's content, at most limit bytes of it.
  Result<Content> Read(size_t limit);

 private:
  TarGzReader() = default;
  static Result<std::unique_ptr<TarGzReader>> make(const LibarchiveApi& api);
  Result<void> opened(int rc);
  Error lastError(std::string_view fallback) const;

  ::archive* a_ = nullptr;
};

}  // namespace tarn::archive
