#include "config/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "config/replace_file.h"

namespace tarn::config {

namespace {

std::mutex& fileMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string directoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "";
  return path.substr(0, slash);
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : mutex_(std::move(other.mutex_)), dir_fd_(std::exchange(other.dir_fd_, -1)) {}

FileLock::~FileLock() {
  // Closing the descriptor releases the flock; the mutex goes after it.
  if (dir_fd_ >= 0) close(dir_fd_);
}

Result<FileLock> LockFile(const std::string& path) {
  FileLock lock{std::unique_lock<std::mutex>(fileMutex())};
  std::string dir = directoryOf(path);
  if (dir.empty()) return lock;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // No directory yet: there is no file whose changes could be lost. Any other failure to open
  // it will show when the file itself is read or written.
  if (fd < 0) return lock;
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + kLockWait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A file system without flock (some network mounts): the process-wide lock remains.
      close(fd);
      return lock;
    }
    if (Clock::now() >= give_up) {
      close(fd);
      return Fail(
          Error::Format("configuration directory {} is locked by another tarn process", dir));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock.dir_fd_ = fd;
  return lock;
}

Result<void> Update(const std::string& path, const std::function<Result<void>(File&)>& change) {
  if (std::string dir = directoryOf(path); !dir.empty()) {
    // Best effort: Save reports a directory that cannot be made.
    (void)MakeDirectories(dir, 0700);
  }
  auto lock = LockFile(path);
  if (!lock) return Fail(lock.error());
  auto file = Load(path);
  if (!file) return Fail(file.error());
  if (auto r = change(*file); !r) return r;
  return file->Save(path);
}

}  // namespace tarn::config
