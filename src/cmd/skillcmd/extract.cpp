/*
 * Unpacks a skill tarball entry by entry. Each name is normalised, platform metadata is skipped,
 * and anything that would leave the destination, lie outside the skill root, exceed the size cap
 * or be neither a regular file nor a directory is refused. FileDescriptor closes its descriptor on
 * every return path, and writeFile creates parent directories and writes the whole content.
 */
#include "cmd/skillcmd/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "archive/tar_gz_reader.h"
#include "cmd/skillcmd/targets.h"
#include "core/files.h"
#include "core/path.h"
#include "core/strings.h"

namespace tarn::cmd::skillcmd {

namespace {

// Owns one descriptor, where a negative value means nothing to close.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error that a deferred close would lose.
  int Close() {
    int rc = close(fd_);
    // The descriptor is marked closed even when close failed, so the destructor never closes it a
    // second time.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// This tests only the base name, e.g. "tarn/._SKILL.md" is skipped.
bool platformMetadata(std::string_view base) {
  return base.starts_with("._") || base == ".DS_Store";
}

// This expects a cleaned path, e.g. "../x" starts with ".." and is refused. It also refuses a
// top-level name that merely begins with two dots, such as "..foo".
bool escapes(std::string_view cleaned) {
  return cleaned.starts_with('/') || cleaned.starts_with("..") ||
         cleaned.find("/..") != std::string_view::npos;
}

// A name that starts with the root's characters but continues with anything other than '/' is
// outside the root.
bool insideSkillRoot(std::string_view cleaned) {
  return cleaned == kSkillRoot ||
         (cleaned.starts_with(kSkillRoot) && cleaned.substr(kSkillRoot.size()).starts_with('/'));
}

Result<void> writeFile(const std::string& path, std::string_view content) {
  // Parents are created for every file, since a file entry may come before its directory entry or
  // have none.
  if (auto made = MkdirAll(PathDir(path), 0755); !made) return made;
  // O_NOFOLLOW: nothing in a fresh staging directory is a link, and nothing should become one.
  FileDescriptor fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return Fail(Error::FromErrno("open " + path, errno));
  // write may take fewer bytes than asked, so the loop continues until all are written, retrying
  // after EINTR.
  while (!content.empty()) {
    ssize_t n = write(fd.get(), content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno("write " + path, errno));
    content.remove_prefix(static_cast<size_t>(n));
  }
  // The explicit close surfaces an error that would otherwise be lost, and the destructor then has
  // nothing to do.
  if (fd.Close() != 0) return Fail(Error::FromErrno("close " + path, errno));
  return Ok();
}

}  // namespace

Result<void> extract(const std::string& archive_path, const std::string& dest) {
  FileDescriptor file(open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Fail(Error::FromErrno("open " + archive_path, errno));
  auto reader = archive::TarGzReader::FromFd(file.get());
  if (!reader) return Fail(Error::Wrap("not a gzip archive", reader.error()));

  for (;;) {
    auto next = (*reader)->Next();
    if (!next) return Fail(next.error());
    // An empty entry marks the end of the archive, which is success.
    if (!*next) return Ok();
    const archive::Entry& entry = **next;
    std::string cleaned = CleanPath(entry.name);
    // An entry such as "./" cleans to "." and has nothing to write.
    if (cleaned == ".") continue;
    // Metadata is skipped before the escape check, so "../._x" is ignored rather than refused.
    if (platformMetadata(PathBase(cleaned))) continue;
    if (escapes(cleaned)) {
      return Fail(Error::Format("archive entry escapes destination: {}", Quote(entry.name)));
    }
    if (!insideSkillRoot(cleaned)) {
      return Fail(
          Error::Format("unexpected archive entry outside {}/: {}", kSkillRoot, Quote(entry.name)));
    }
    std::string path = dest + "/" + cleaned;
    if (entry.type_flag == archive::kTypeRegular) {
      // Reading stops at the cap, and an oversized entry fails before writeFile runs, so no
      // shortened file is ever written.
      auto content = (*reader)->Read(kMaxSkillFile);
      if (!content) return Fail(content.error());
      if (content->exceeded) {
        return Fail(Error::Format("archive entry {} is larger than {} bytes", Quote(entry.name),
                                  kMaxSkillFile));
      }
      if (auto written = writeFile(path, content->bytes); !written) return written;
    } else if (entry.type_flag == archive::kTypeDirectory) {
      if (auto made = MkdirAll(path, 0755); !made) return made;
    } else {
      return Fail(Error::Format(
          "unsupported archive entry type {} for {} (regular files and directories only)",
          entry.type_flag, Quote(entry.name)));
    }
  }
}

}  // namespace tarn::cmd::skillcmd
