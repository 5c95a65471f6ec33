#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "config/file.h"
#include "core/error.h"

namespace tarn::config {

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
// on that directory, which other tarn processes honour. The mutex serialises all writers of the
// process, whatever file they write: it only orders them, it holds no state of a run. Readers need
// no lock: Save replaces the file in one rename. The lock is not re-entrant: do not call LockFile
// or Update while holding it.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  friend Result<FileLock> LockFile(const std::string& path);
  explicit FileLock(std::unique_lock<std::mutex> mutex) : mutex_(std::move(mutex)) {}

  std::unique_lock<std::mutex> mutex_;
  int dir_fd_ = -1;
};

// How long LockFile waits for another process to let go before it fails.
inline constexpr std::chrono::seconds kLockWait{30};

// Takes the lock for the configuration file at path. Fails only when another process holds the
// directory lock for longer than kLockWait: "configuration directory <dir> is locked by another
// tarn process".
Result<FileLock> LockFile(const std::string& path);

// The usual cycle of a command that changes the file at path: creates the file's directory
// (bits 0700) when missing, so that processes racing to create the first file are serialised
// too, then loads the file under LockFile, lets change edit it, and saves it. An error from
// locking, Load or change is returned and nothing is saved; otherwise Save's result is returned.
Result<void> Update(const std::string& path, const std::function<Result<void>(File&)>& change);

}  // namespace tarn::config
