#include "config/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tarn::config {

namespace {

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("write " + name, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace

Result<void> MakeDirectories(const std::string& dir, mode_t mode) {
  if (dir.empty() || isDirectory(dir)) return Ok();
  std::string parent = parentOf(dir);
  if (parent != dir) {
    if (auto r = MakeDirectories(parent, mode); !r) return r;
  }
  if (mkdir(dir.c_str(), mode) != 0) {
    int err = errno;
    if (err == EEXIST && isDirectory(dir)) return Ok();  // made by someone else meanwhile
    return Fail(Error::FromErrno("mkdir " + dir, err));
  }
  return Ok();
}

Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t new_mode) {
  std::string target = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  struct stat existing {};
  bool exists = stat(target.c_str(), &existing) == 0;

  std::string dir = parentOf(target);
  std::string base = target.substr(target.find_last_of('/') + 1);
  std::string temp = dir + "/." + base + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());  // created with bits 0600
  if (fd < 0) return Fail(Error::FromErrno("open " + temp, errno));

  auto fail = [&](Error e) {
    close(fd);
    unlink(temp.c_str());
    return Fail(std::move(e));
  };
  if (exists) {
    // Keep the file's owner when we may (root editing another user's file); a refusal is fine.
    [[maybe_unused]] int ignored = fchown(fd, existing.st_uid, existing.st_gid);
  }
  mode_t mode = exists ? (existing.st_mode & 07777) : new_mode;
  if (fchmod(fd, mode) != 0) return fail(Error::FromErrno("chmod " + temp, errno));
  if (auto r = writeAll(fd, data, temp); !r) return fail(r.error());
  if (fsync(fd) != 0) return fail(Error::FromErrno("sync " + temp, errno));
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Fail(Error::FromErrno("close " + temp, err));
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Fail(Error::FromErrno("rename " + temp + " " + target, err));
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return Ok();
}

}  // namespace tarn::config
