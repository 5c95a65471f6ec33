#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "http/context.h"
#include "portal/portal.h"

namespace tarn::cmd::skillcmd {

// A temporary file or directory, removed with everything in it when this goes out of scope.
class TempPath {
 public:
  explicit TempPath(std::string path = "") : path_(std::move(path)) {}
  ~TempPath();
  TempPath(TempPath&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempPath& operator=(TempPath&& other) noexcept;
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The system's temporary directory: tmpdir (TMPDIR's value), or /tmp when it is empty.
std::string tempDir(const std::string& tmpdir);

// Checks downloaded bytes before anything is written; its error ends the download.
using DownloadCheck = std::function<Result<void>(std::string_view bytes)>;

// Fetches url from the portal into a new file "tarn-skill-*.tar.gz" in the temporary
// directory, once check (when set) accepts the bytes; the file is removed again if it cannot
// be written in full.
Result<TempPath> download(const portal::Client& portal, const http::Context& ctx,
                          const std::string& url, const std::string& tmpdir,
                          const DownloadCheck& check = {});

// The nearest directory that exists among target and its ancestors (target itself when it
// exists), where a staging directory can be made on target's file system; the temporary
// directory when none of them exists.
std::string archiveSafeParent(const std::string& target, const std::string& tmpdir);

// Installs the skill archive into target as target/tarn: extracts it into a staging directory
// ".tarn-skill-*" next to where it goes, checks that it holds tarn/SKILL.md, then replaces
// target/tarn with it by one rename. The staging directory is removed on every path, and the
// skill target held before is left untouched by any failure before the replacement.
Result<void> installInto(const std::string& archive_path, const std::string& target,
                         const std::string& tmpdir);

}  // namespace tarn::cmd::skillcmd
