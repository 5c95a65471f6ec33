/*
 * Downloads the skill archive to a temporary file and installs it by extracting into a staging
 * directory, then swapping directories with rename. TempPath owns a path and removes it
 * recursively when destroyed or reassigned. The downloaded file, the staging directory and any
 * skill moved aside all disappear on every return path.
 */
#include "cmd/skillcmd/installation.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cmd/skillcmd/extract.h"
#include "cmd/skillcmd/targets.h"
#include "core/files.h"
#include "core/path.h"

namespace tarn::cmd::skillcmd {

namespace {

Result<TempPath> makeStaging(const std::string& dir) {
  // Staging goes into an existing ancestor of the target, so the later renames stay within one
  // filesystem. mkdtemp rewrites the Xs in place, leaving the real path in pattern.
  std::string pattern = JoinPath(dir, ".tarn-skill-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    return Fail(Error::FromErrno("mkdirtemp " + JoinPath(dir, ".tarn-skill-*"), errno));
  }
  return TempPath(pattern);
}

Result<void> writeAll(int fd, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno("write " + path, errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace

// Removal errors are ignored, since a destructor cannot report them.
TempPath::~TempPath() {
  if (!path_.empty()) (void)RemoveAll(path_);
}

// The current path is removed first, then the other's is taken and cleared there, so exactly one
// object removes each path.
TempPath& TempPath::operator=(TempPath&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) (void)RemoveAll(path_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

// An empty TMPDIR falls back to /tmp.
std::string tempDir(const std::string& tmpdir) { return tmpdir.empty() ? "/tmp" : tmpdir; }

Result<TempPath> download(const portal::Client& portal, const http::Context& ctx,
                          const std::string& url, const std::string& tmpdir,
                          const DownloadCheck& check) {
  auto bytes = portal.Fetch(ctx, url);
  if (!bytes) return Fail(bytes.error());
  // The check runs on the bytes in memory, so a rejected archive is never written to disk.
  if (check) {
    if (auto checked = check(*bytes); !checked) return Fail(checked.error());
  }
  std::string dir = tempDir(tmpdir);
  std::string pattern = JoinPath(dir, "tarn-skill-XXXXXX.tar.gz");
  // The suffix length of 7 keeps ".tar.gz" after the random part.
  int fd = mkstemps(pattern.data(), static_cast<int>(std::string_view(".tar.gz").size()));
  if (fd < 0) {
    return Fail(Error::FromErrno("createtemp " + JoinPath(dir, "tarn-skill-*.tar.gz"), errno));
  }
  // Ownership is taken before writing, so a failed write still removes the file.
  TempPath file(pattern);
  auto written = writeAll(fd, pattern, *bytes);
  // A close error is reported only when the writes succeeded, so the first error is the one
  // returned.
  if (close(fd) != 0 && written) written = Fail(Error::FromErrno("close " + pattern, errno));
  if (!written) return Fail(written.error());
  return file;
}

// Walks up until a path exists, e.g. target /home/u/.claude/skills with only /home/u present gives
// /home/u. Reaching a path that is its own parent falls back to the temporary directory.
std::string archiveSafeParent(const std::string& target, const std::string& tmpdir) {
  std::string path = target;
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    std::string parent = PathDir(path);
    if (parent == path) return tempDir(tmpdir);
    path = std::move(parent);
  }
}

Result<void> installInto(const std::string& archive_path, const std::string& target,
                         const std::string& tmpdir) {
  auto staging = makeStaging(archiveSafeParent(target, tmpdir));
  if (!staging) {
    // The nearest existing directory may not be writable while target can still be made.
    if (auto made = MkdirAll(target, 0755); !made) return made;
    // The fallback stages inside the target itself, which MkdirAll has just created.
    staging = makeStaging(target);
    if (!staging) return Fail(staging.error());
  }
  if (auto extracted = extract(archive_path, staging->Path()); !extracted) return extracted;

  std::string root(kSkillRoot);
  std::string fresh = JoinPath(staging->Path(), root);
  // The layout is checked before the target is touched, so a bad archive leaves the installed
  // skill alone.
  if (!Exists(JoinPath(fresh, "SKILL.md"))) {
    return Fail(Error::Format("archive layout unexpected: {}/SKILL.md missing", root));
  }
  if (auto made = MkdirAll(target, 0755); !made) return made;
  std::string installed = JoinPath(target, root);
  // The old skill is moved aside into the staging directory rather than deleted first, so a
  // failure at any step leaves either the old skill or the new one in place, never neither; the
  // staging directory, old skill included, is removed when it goes out of scope.
  std::string previous = JoinPath(staging->Path(), ".previous");
  struct stat st;
  // lstat counts a symbolic link at the installed path as present, so the link is moved aside, not
  // followed.
  const bool had_previous = lstat(installed.c_str(), &st) == 0;
  if (had_previous && rename(installed.c_str(), previous.c_str()) != 0) {
    return Fail(Error::FromErrno(fmt::format("rename {} {}", installed, previous), errno));
  }
  if (rename(fresh.c_str(), installed.c_str()) != 0) {
    int err = errno;
    // This restores the old skill after a failed swap. Its own failure is ignored so that the
    // original rename error is returned.
    if (had_previous) (void)rename(previous.c_str(), installed.c_str());
    return Fail(Error::FromErrno(fmt::format("rename {} {}", fresh, installed), err));
  }
  return Ok();
}

}  // namespace tarn::cmd::skillcmd
