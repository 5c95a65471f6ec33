/*
 * Pulls the executable out of a release archive held in memory, reading entries in order until the
 * first match.
 */
#include "cmd/updatecmd/extract.h"

#include "archive/tar_gz_reader.h"
#include "core/path.h"

namespace tarn::cmd::updatecmd {

Result<std::string> extractBinary(std::string_view archive_bytes, size_t limit) {
  auto reader = archive::TarGzReader::FromMemory(archive_bytes);
  if (!reader) return Fail(reader.error());
  for (;;) {
    auto entry = (*reader)->Next();
    if (!entry) return Fail(entry.error());
    // A null entry marks the end of the archive.
    if (!*entry) break;
    const archive::Entry& e = **entry;
    if (e.type_flag != archive::kTypeRegular) continue;
    if (PathBase(CleanPath(e.name)) != "tarn") continue;
    // "bin/" may appear anywhere in the name, so entries under a versioned top directory match
    // too.
    if (e.name.find("bin/") == std::string::npos) continue;
    auto content = (*reader)->Read(limit);
    if (!content) return Fail(content.error());
    // A shortened executable must never be installed.
    if (content->exceeded) {
      return Fail(
          Error::Format("archive layout unexpected: tarn binary larger than {} bytes", limit));
    }
    // Only the first match is read; later entries are never looked at.
    return std::move(content->bytes);
  }
  return Fail("archive layout unexpected: tarn binary not found");
}

}  // namespace tarn::cmd::updatecmd
