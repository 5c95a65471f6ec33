#include "config/lock.h"

namespace tarn::config {

namespace {
std::mutex& file_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

std::unique_lock<std::mutex> LockFile() { return std::unique_lock<std::mutex>(file_mutex()); }

Result<void> Update(const std::function<Result<void>(File&)>& change) {
  auto lock = LockFile();
  auto file = Load();
  if (!file) return Fail(file.error());
  if (auto r = change(*file); !r) return r;
  return file->Save();
}

}  // namespace tarn::config
