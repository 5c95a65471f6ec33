#include "config/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// The process holding a flock on the file open at fd, from the kernel's list of locks; 0 when
// none is listed (it was released meanwhile) or the list cannot be read. Its lines read
// "<id>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"; those of processes waiting
// for a lock carry a "->" after the id and are skipped.
pid_t flockHolder(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  pid_t holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16] = {};
    char arrow[4] = {};
    long pid = 0;
    unsigned major_number = 0;
    unsigned minor_number = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%*d: %3[->]", arrow) == 1) continue;
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major_number,
                    &minor_number, &inode) != 5) {
      continue;
    }
    if (std::string_view(kind) == "FLOCK" && pid > 0 && inode == st.st_ino &&
        major_number == major(st.st_dev) && minor_number == minor(st.st_dev)) {
      holder = static_cast<pid_t>(pid);
    }
  }
  std::fclose(locks);
  return holder;
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : mutex_(std::move(other.mutex_)), dir_fd_(std::exchange(other.dir_fd_, -1)) {}

FileLock::~FileLock() {
  // Closing the descriptor releases the flock; the mutex goes after it.
  if (dir_fd_ >= 0) close(dir_fd_);
}

Result<FileLock> LockFile(const std::string& path, const LockWaitNotice& notice) {
  FileLock lock{std::unique_lock<std::mutex>(fileMutex())};
  std::string dir = directoryOf(path);
  if (dir.empty()) return lock;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // No directory yet: there is no file whose changes could be lost. Any other failure to open
  // it will show when the file itself is read or written.
  if (fd < 0) return lock;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  bool told = false;
  pid_t holder = 0;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A file system without flock (some network mounts): the process-wide lock remains.
      close(fd);
      return lock;
    }
    auto waited = Clock::now() - started;
    if (waited >= kLockWait) {
      if (pid_t last = flockHolder(fd); last != 0) holder = last;
      close(fd);
      if (holder == 0) {
        return Fail(
            Error::Format("configuration directory {} is locked by another tarn process", dir));
      }
      return Fail(Error::Format(
          "configuration directory {} is locked by another tarn process (pid {})", dir, holder));
    }
    if (!told && notice && waited >= kLockWaitNoticeAfter) {
      holder = flockHolder(fd);
      if (holder != 0) {
        notice(
            fmt::format("waiting for tarn process {} to release the configuration lock", holder));
        told = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock.dir_fd_ = fd;
  return lock;
}

Result<void> Update(const std::string& path, const std::function<Result<void>(File&)>& change,
                    const LockWaitNotice& notice) {
  if (std::string dir = directoryOf(path); !dir.empty()) {
    // Best effort: Save reports a directory that cannot be made.
    (void)MakeDirectories(dir, 0700);
  }
  auto lock = LockFile(path, notice);
  if (!lock) return Fail(lock.error());
  auto file = Load(path);
  if (!file) return Fail(file.error());
  if (auto r = change(*file); !r) return r;
  return file->Save(path);
}

}  // namespace tarn::config
