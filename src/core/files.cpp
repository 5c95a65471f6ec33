/*
 * Thin POSIX wrappers for directories and files. Failures come back as Errors that carry the
 * system error code, not as exceptions.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/path.h"

namespace tarn {

Result<void> MkdirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(Error::FromErrno("mkdir " + path, ENOTDIR));
  }
  // Parents are made first. The recursion stops when the parent is the path itself, "." or "/",
  // none of which needs creating.
  std::string parent = PathDir(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto made = MkdirAll(parent, mode); !made) return made;
  }
  if (mkdir(path.c_str(), mode) != 0) {
    // errno is copied before stat can change it.
    int err = errno;
    // Made meanwhile by someone else, or a trailing "/." that names the parent just made.
    if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Fail(Error::FromErrno("mkdir " + path, err));
  }
  return Ok();
}

Result<void> RemoveAll(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  // ec is kept so callers can test the error with Is.
  if (ec) return Fail(Error(fmt::format("remove {}: {}", path, ec.message()), ec));
  return Ok();
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(Error::FromErrno("open " + path, errno));
  std::string content;
  char buffer[16 << 10];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      int err = errno;
      close(fd);
      return Fail(Error::FromErrno("read " + path, err));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace tarn
