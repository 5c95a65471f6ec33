/*
 * Locates, loads and saves the configuration file. Load reads an empty path or a missing file as
 * an empty File, and adds the path to decode errors. Save creates the parent directories with mode
 * 0700, then writes the encoded text through ReplaceFile with mode 0600.
 */
#include "config/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "config/replace_file.h"

namespace tarn::config {

namespace {

// Reads the whole file; std::nullopt when it does not exist.
Result<std::optional<std::string>> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return Fail(Error::FromErrno("open " + path, errno));
  }
  std::string data;
  char buf[8192];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried. errno is saved before close, because close may
      // change it.
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return Fail(Error::FromErrno("read " + path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

}  // namespace

std::string Path(std::string_view home) {
  if (home.empty()) return "";
  std::string dir(home);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != "/") dir.push_back('/');
  return dir + ".config/tarn/config.yaml";
}

Result<File> Load(const std::string& path) {
  if (path.empty()) return File{};
  auto data = readFile(path);
  if (!data) return Fail(data.error());
  if (!*data) return File{};
  auto file = DecodeFile(**data);
  if (!file) return Fail(Error::Wrapf(file.error(), "parsing {}: {}", path));
  return file;
}

Result<void> File::Save(const std::string& path) const {
  if (path.empty()) return Fail("could not determine home directory");
  auto slash = path.find_last_of('/');
  // The condition slash > 0 skips a file directly under the root, whose directory "/" needs no
  // creating.
  if (slash != std::string::npos && slash > 0) {
    if (auto r = MakeDirectories(path.substr(0, slash), 0700); !r) return r;
  }
  auto text = EncodeFile(*this);
  if (!text) return Fail(text.error());
  return ReplaceFile(path, *text, 0600);
}

}  // namespace tarn::config
