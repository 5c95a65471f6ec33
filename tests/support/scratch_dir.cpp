/*
 * Creates a uniquely named temporary directory and performs file operations relative to it,
 * building paths by plain string joining. The destructor deletes the whole tree and ignores any
 * error.
 */
#include "tests/support/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarn::testsupport {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp replaces the trailing XXXXXX in place, so the pattern
  // is passed as writable data.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" +
                        std::string(prefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, ec);
}

std::string ScratchDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string ScratchDir::WriteFile(std::string_view relative, std::string_view content,
                                  mode_t mode) {
  std::string file = Join(relative);
  fs::create_directories(fs::path(file).parent_path());
  {
    // The scope closes the stream, flushing the data, before chmod; chmod is not subject to the
    // umask, so the file ends with exactly mode.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
  }
  chmod(file.c_str(), mode);
  return file;
}

std::string ScratchDir::ReadFile(std::string_view relative) const {
  std::ifstream in(Join(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::Exists(std::string_view relative) const {
  std::error_code ec;
  return fs::exists(Join(relative), ec);
}

void ScratchDir::ChownTo(uid_t uid, gid_t gid) {
  // lchown changes symbolic links themselves, not their targets; the root goes first, and the
  // first failure throws, leaving later entries unchanged.
  if (lchown(path_.c_str(), uid, gid) != 0) throw std::runtime_error("chown failed: " + path_);
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (lchown(entry.path().c_str(), uid, gid) != 0) {
      throw std::runtime_error("chown failed: " + entry.path().string());
    }
  }
}

}  // namespace tarn::testsupport
