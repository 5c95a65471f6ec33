#include "cmd/updatecmd/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "core/held_file.h"

namespace tarn::cmd::updatecmd {

namespace {

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr std::string_view kReplacementPrefix = ".tarn-update-";

// Whether name is one that createReplacement makes: the prefix and a run of digits.
bool isReplacementName(std::string_view name) {
  if (!name.starts_with(kReplacementPrefix)) return false;
  name.remove_prefix(kReplacementPrefix.size());
  if (name.empty()) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Creates a new file from the pattern dir/.tarn-update-*, where * becomes random digits, and
// holds it (core/held_file.h) until it is renamed or removed.
Result<std::pair<int, std::string>> createReplacement(const std::string& dir) {
  std::random_device random;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string name = dir + "/" + std::string(kReplacementPrefix) + std::to_string(random());
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (HoldNewFile(fd)) return std::pair{fd, name};
      close(fd);  // a sweep took it in the instant after its creation
      continue;
    }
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

// Writes the bytes, sets the mode and syncs; fd stays open (and the file held).
Result<void> fill(int fd, const std::string& name, std::string_view bytes) {
  auto written = writeAll(fd, name, bytes);
  if (written && fchmod(fd, 0755) != 0) written = Fail(Error::FromErrno("chmod " + name, errno));
  // Flushed before the rename, so that a crash cannot leave an empty executable behind.
  if (written && fsync(fd) != 0) written = Fail(Error::FromErrno("sync " + name, errno));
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
  std::string dir = directoryOf(path);
  // Executables that earlier updates, interrupted before their rename, left behind.
  RemoveStaleFiles(dir, isReplacementName);
  auto created = createReplacement(dir);
  if (!created) return Fail(created.error());
  auto [fd, name] = std::move(*created);
  if (auto filled = fill(fd, name, bytes); !filled) {
    unlink(name.c_str());
    close(fd);
    return filled;
  }
  // Renamed while still held, so that no sweep can take it first.
  if (rename(name.c_str(), path.c_str()) != 0) {
    Error err = Error::FromErrno(fmt::format("rename {} {}", name, path), errno);
    unlink(name.c_str());
    close(fd);
    return Fail(std::move(err));
  }
  close(fd);  // synced already: nothing left to report
  return Ok();
}

}  // namespace tarn::cmd::updatecmd
