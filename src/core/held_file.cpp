#include "core/held_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarn {

namespace {

// The same file: the inode that fd holds is still the one dir_fd/name names.
bool sameFile(int fd, int dir_fd, const std::string& name) {
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
  if (fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool lockNow(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool HoldNewFile(int fd) {
  if (!lockNow(fd)) {
    // A sweep holds it and will remove it. A file system without flock cannot be swept either:
    // the file is this writer's.
    return errno != EWOULDBLOCK;
  }
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

void RemoveStaleFiles(const std::string& dir,
                      const std::function<bool(std::string_view name)>& matches) {
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* listing = fdopendir(dup(dir_fd));
  if (listing == nullptr) {
    close(dir_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    if (matches(name)) names.emplace_back(name);
  }
  closedir(listing);

  for (const auto& name : names) {
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockNow(fd) && sameFile(fd, dir_fd, name)) {
      unlinkat(dir_fd, name.c_str(), 0);
    }
    close(fd);  // drops the lock
  }
  close(dir_fd);
}

}  // namespace tarn
