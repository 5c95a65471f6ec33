#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tarn::testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when the object goes
// out of scope. Use it as HOME for a run of the binary, or for any files a test needs.
//
//   ScratchDir home;
//   home.WriteFile(".config/tarn/config.yaml", "current: lab\n", 0600);
//   auto r = RunTarn({.args = {"auth", "list"}, .home = home.Path()});
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix = "tarn-test-");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // path() + "/" + relative.
  std::string Join(std::string_view relative) const;
  // Writes a file (creating parent directories) with exactly the given mode; returns its path.
  std::string WriteFile(std::string_view relative, std::string_view content, mode_t mode = 0644);
  // The file's content; empty if it cannot be read.
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Hands the directory and everything in it to another user, for runs with RunOptions::uid.
  void ChownTo(uid_t uid, gid_t gid);

 private:
  std::string path_;
};

}  // namespace tarn::testsupport
