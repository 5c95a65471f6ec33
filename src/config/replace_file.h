#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::config {

// Creates dir and its missing parents with the given bits; existing directories keep theirs.
Result<void> MakeDirectories(const std::string& dir, mode_t mode);

// Makes room on disk for bytes in the file open at fd (named name, for errors). The default,
// posix_fallocate, fails with "write <name>: No space left on device" on a full disk; a test
// puts a failing one in its place to play that disk.
using ReserveFunc = std::function<Result<void>(int fd, off_t bytes, const std::string& name)>;

// The replacement of a file, prepared before its content is known: a temporary file beside the
// target (".<name>.tmp-XXXXXX", bits 0600), held while this process has it (core/held_file.h),
// with room reserved on disk. Preparing first removes the temporary files of earlier writers
// that died before they could rename theirs. Commit writes the content and renames the file
// over the target; a replacement that goes without a commit is removed.
class PendingReplace {
 public:
  // Prepares the replacement of path (a symbolic link at path: of its target), reserving room
  // bytes (none when 0) through reserve (posix_fallocate when empty). An error leaves nothing.
  static Result<PendingReplace> Prepare(const std::string& path, off_t room,
                                        const ReserveFunc& reserve = nullptr);

  PendingReplace(PendingReplace&& other) noexcept;
  PendingReplace& operator=(PendingReplace&&) = delete;
  PendingReplace(const PendingReplace&) = delete;
  ~PendingReplace();

  // Writes data, syncs it and renames the file over the target, which then has data in full. A
  // new target gets new_mode; an existing one keeps its bits and, where permitted, its owner.
  // Once only; on failure the temporary file is removed and the target left as it was.
  Result<void> Commit(std::string_view data, mode_t new_mode);

 private:
  PendingReplace(std::string target, std::string temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  void discard();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// Whether name is that of a temporary file PendingReplace makes for the file named base.
bool IsTemporaryName(std::string_view name, std::string_view base);

// Replaces the content of path with data so that readers and crashes see either the old or the
// new content, never a mix: the data goes to a temporary file in the same directory, which is
// synced and renamed over path. A new file gets new_mode; an existing one keeps its bits and,
// where permitted, its owner. A symbolic link at path is followed and its target replaced.
Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t new_mode);

}  // namespace tarn::config
