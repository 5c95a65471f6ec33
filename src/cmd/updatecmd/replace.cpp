#include "cmd/updatecmd/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace tarn::cmd::updatecmd {

namespace {

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a new file from the pattern dir/.tarn-update-*, where * becomes random digits.
Result<std::pair<int, std::string>> createReplacement(const std::string& dir) {
  std::random_device random;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string name = dir + "/.tarn-update-" + std::to_string(random());
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return std::pair{fd, name};
    if (errno != EEXIST) {
      return Fail(Error::FromErrno(fmt::format("createtemp {}/.tarn-update-*", dir), errno));
    }
  }
  return Fail(Error::Format("createtemp {}/.tarn-update-*: no unused name found", dir));
}

Result<void> writeAll(int fd, const std::string& name, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("write " + name, errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

// Writes the bytes, sets the mode and closes fd, which is closed on every path.
Result<void> fill(int fd, const std::string& name, std::string_view bytes) {
  auto written = writeAll(fd, name, bytes);
  if (written && fchmod(fd, 0755) != 0) written = Fail(Error::FromErrno("chmod " + name, errno));
  // Flushed before the rename, so that a crash cannot leave an empty executable behind.
  if (written && fsync(fd) != 0) written = Fail(Error::FromErrno("sync " + name, errno));
  if (close(fd) != 0 && written) written = Fail(Error::FromErrno("close " + name, errno));
  return written;
}

}  // namespace

Result<std::string> runningExecutable() {
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) == nullptr) {
    return Fail(Error::FromErrno("resolve the running executable", errno));
  }
  return std::string(resolved);
}

Result<void> replaceExecutable(const std::string& path, std::string_view bytes) {
  auto created = createReplacement(directoryOf(path));
  if (!created) return Fail(created.error());
  auto [fd, name] = std::move(*created);
  if (auto filled = fill(fd, name, bytes); !filled) {
    unlink(name.c_str());
    return filled;
  }
  if (rename(name.c_str(), path.c_str()) != 0) {
    Error err = Error::FromErrno(fmt::format("rename {} {}", name, path), errno);
    unlink(name.c_str());
    return Fail(std::move(err));
  }
  return Ok();
}

}  // namespace tarn::cmd::updatecmd
