#include "config/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/held_file.h"

namespace tarn::config {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX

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

Result<void> reserveByAllocating(int fd, off_t bytes, const std::string& name) {
  int err = posix_fallocate(fd, 0, bytes);
  if (err != 0) return Fail(Error::FromErrno("write " + name, err));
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

bool IsTemporaryName(std::string_view name, std::string_view base) {
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kTemporaryMark)) return false;
  name.remove_prefix(kTemporaryMark.size());
  if (name.size() != kTemporarySuffix) return false;
  for (char c : name) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

Result<PendingReplace> PendingReplace::Prepare(const std::string& path, off_t room,
                                               const ReserveFunc& reserve) {
  std::string target = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  std::string dir = parentOf(target);
  std::string base = target.substr(target.find_last_of('/') + 1);
  // Copies of the file, tokens and all, that writers killed before their rename left behind.
  RemoveStaleFiles(dir, [&](std::string_view name) { return IsTemporaryName(name, base); });

  std::string pattern = dir + "/." + base + std::string(kTemporaryMark) + "XXXXXX";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = pattern;
    int fd = mkstemp(temp.data());  // created with bits 0600
    if (fd < 0) return Fail(Error::FromErrno("open " + temp, errno));
    if (!HoldNewFile(fd)) {
      close(fd);  // a sweep took it in the instant after its creation
      continue;
    }
    PendingReplace pending(target, temp, fd);
    if (room > 0) {
      auto reserved = reserve ? reserve(fd, room, temp) : reserveByAllocating(fd, room, temp);
      if (!reserved) return Fail(reserved.error());  // pending's destructor removes the file
    }
    return pending;
  }
  return Fail(Error::Format("open {}: no unused name found", pattern));
}

PendingReplace::PendingReplace(PendingReplace&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)) {}

PendingReplace::~PendingReplace() { discard(); }

void PendingReplace::discard() {
  if (fd_ < 0) return;
  unlink(temp_.c_str());
  close(fd_);
  fd_ = -1;
}

Result<void> PendingReplace::Commit(std::string_view data, mode_t new_mode) {
  if (fd_ < 0) return Fail(Error::Format("write {}: already written", temp_));
  auto fail = [&](Error e) {
    discard();
    return Fail(std::move(e));
  };
  struct stat existing {};
  bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists) {
    // Keep the file's owner when we may (root editing another user's file); a refusal is fine.
    [[maybe_unused]] int ignored = fchown(fd_, existing.st_uid, existing.st_gid);
  }
  mode_t mode = exists ? (existing.st_mode & 07777) : new_mode;
  if (fchmod(fd_, mode) != 0) return fail(Error::FromErrno("chmod " + temp_, errno));
  // Into the room reserved at the start of the file; what is left of it goes.
  if (lseek(fd_, 0, SEEK_SET) != 0) return fail(Error::FromErrno("seek " + temp_, errno));
  if (auto r = writeAll(fd_, data, temp_); !r) return fail(r.error());
  if (ftruncate(fd_, static_cast<off_t>(data.size())) != 0) {
    return fail(Error::FromErrno("truncate " + temp_, errno));
  }
  if (fsync(fd_) != 0) return fail(Error::FromErrno("sync " + temp_, errno));
  // Renamed while still held, so no sweep can take the file between the close and the rename.
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    return fail(Error::FromErrno("rename " + temp_ + " " + target_, errno));
  }
  close(std::exchange(fd_, -1));  // synced already: nothing left to report
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dir_fd = open(parentOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return Ok();
}

Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t new_mode) {
  auto pending = PendingReplace::Prepare(path, 0);
  if (!pending) return Fail(pending.error());
  return pending->Commit(data, new_mode);
}

}  // namespace tarn::config
