#pragma once

#include <functional>
#include <mutex>

#include "config/file.h"
#include "core/error.h"

namespace tarn::config {

// Load and Save take no lock. Every writer that loads, changes and saves the file while other
// tasks of this process may do the same (token refresh, port discovery, auth commands) holds
// this process-wide lock from its Load to its Save, so no task's save discards another's change:
//
//   auto lock = config::LockFile();
//   auto file = config::Load();
//   ... change *file ...
//   file->Save();
//
// The lock is not re-entrant: do not call LockFile or Update while holding it. It does not
// guard against other processes (there, the last writer wins).
std::unique_lock<std::mutex> LockFile();

// The usual cycle under LockFile: loads the file, lets change edit it, and saves it. An error
// from Load or change is returned and nothing is saved; otherwise Save's result is returned.
Result<void> Update(const std::function<Result<void>(File&)>& change);

}  // namespace tarn::config
