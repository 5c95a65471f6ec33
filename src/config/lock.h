#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "config/file.h"
#include "core/error.h"

namespace tarn::config {

// Shown a line for standard error when LockFile has to wait longer than a moment for another
// process: "waiting for tarn process <pid> to release the configuration lock". Called at most
// once per wait, possibly from any task of the run.
using LockWaitNotice = std::function<void(const std::string& line)>;

// Load and Save take no lock. Every writer that loads, changes and saves the file while other
// tasks or other tarn processes may do the same (token refresh, port discovery, auth commands)
// holds this lock from its Load to its Save, so no writer's save discards another's change:
//
//   auto lock = config::LockFile(path);
//   if (!lock) return Fail(lock.error());
//   auto file = config::Load(path);
//   ... change *file ...
//   file->Save(path);
//
// It is a process-wide mutex plus, when the file's directory exists, an advisory lock (flock)
// on that directory, which other tarn processes honour; a process that has to wait learns from
// the kernel's list of locks (/proc/locks) which process holds it. The mutex serialises all writers
// of the process, whatever file they write: it only orders them, it holds no state of a run.
// Readers need no lock: Save replaces the file in one rename. The lock is held for a
// read-change-write of the file only, never while a host is asked something. It is not re-entrant:
// do not call LockFile or Update while holding it.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  friend Result<FileLock> LockFile(const std::string& path, const LockWaitNotice& notice);
  explicit FileLock(std::unique_lock<std::mutex> mutex) : mutex_(std::move(mutex)) {}

  std::unique_lock<std::mutex> mutex_;
  int dir_fd_ = -1;
};

// How long LockFile waits for another process to let go before it fails.
inline constexpr std::chrono::seconds kLockWait{30};
// How long it waits before it says so through its notice.
inline constexpr std::chrono::milliseconds kLockWaitNoticeAfter{1000};

// Takes the lock for the configuration file at path. Fails only when another process holds it
// for longer than kLockWait: "configuration directory <dir> is locked by another tarn process
// (pid <pid>)". Tells notice (when given) who it waits for once it has waited a moment.
Result<FileLock> LockFile(const std::string& path, const LockWaitNotice& notice = nullptr);

// The usual cycle of a command that changes the file at path: creates the file's directory
// (bits 0700) when missing, so that processes racing to create the first file are serialised
// too, then loads the file under LockFile, lets change edit it, and saves it. An error from
// locking, Load or change is returned and nothing is saved; otherwise Save's result is returned.
Result<void> Update(const std::string& path, const std::function<Result<void>(File&)>& change,
                    const LockWaitNotice& notice = nullptr);

}  // namespace tarn::config
