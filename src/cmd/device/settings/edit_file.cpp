/*
 * Creates the temporary file for settings edit. The current document is converted from JSON text
 * to YAML with sorted keys and four-blank indentation. A new file is created under a random name,
 * the header and the YAML are written to it, and its path is returned. createExclusive draws a
 * fresh name and retries while the name already exists, up to kCreateAttempts times. writeAll
 * loops until every byte is written. Once the file exists, any failure unlinks it before
 * returning, so the caller owns a path only on success.
 */
#include "cmd/device/settings/edit_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "api/codec/json_codec.h"
#include "encode/yaml_emitter.h"

namespace tarn::cmd::device {

namespace {

namespace codec = api::codec;

constexpr int kCreateAttempts = 100;

uint32_t randomNumber() {
  uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // No random source: the exclusive create below still keeps names apart.
    value = static_cast<uint32_t>(getpid()) * 2654435761u;
  }
  return value;
}

// A new file from the name pattern, created exclusively with mode 0600; its descriptor and path.
Result<std::pair<int, std::string>> createExclusive(const std::string& dir) {
  std::string base = dir;
  if (base.empty()) base = "/tmp";
  // Ensures exactly one slash between the directory and the name, e.g. "/var/tmp" gives
  // "/var/tmp/tarn-settings-123.yaml".
  if (base.back() != '/') base.push_back('/');
  uint32_t number = randomNumber();
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = base + "tarn-settings-" + std::to_string(number) + ".yaml";
    // O_EXCL fails with EEXIST when the name already exists, and O_NOFOLLOW refuses a symbolic
    // link at the path. Mode 0600 gives only the owner access, and the umask can only narrow it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return std::pair{fd, path};
    // Any error other than EEXIST, such as a directory that cannot be written, ends the search at
    // once.
    if (errno != EEXIST) return Fail(Error::FromErrno("open " + path, errno));
    number = randomNumber();
  }
  return Fail(Error::Format("open {}tarn-settings-*.yaml: too many files with that name", base));
}

Result<void> writeAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      // A write interrupted by a signal is simply repeated.
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("write " + path, errno));
    }
    // Handles short writes, e.g. 4096 of 6000 bytes written leaves 1904 for the next round.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace

std::string SettingsEditDir(const std::string& tmpdir_env) {
  return tmpdir_env.empty() ? "/tmp" : tmpdir_env;
}

Result<std::string> createSettingsEditFile(std::string_view document_json,
                                           const std::string& temp_dir) {
  auto parsed = codec::ParseJSONText(document_json);
  if (!parsed) return Fail(Error::Wrapf(std::move(parsed.error()), "decode current settings: {}"));
  auto yaml = encode::EmitYAML(codec::ToOrderedJSON(codec::GenericValue(*parsed)),
                               encode::YAMLOptions{.indent = 4, .sort_keys = true});
  if (!yaml) return Fail(Error::Wrapf(std::move(yaml.error()), "encode editable settings: {}"));

  auto file = createExclusive(temp_dir);
  if (!file) return Fail(Error::Wrapf(std::move(file.error()), "create settings edit file: {}"));
  auto [fd, path] = std::move(*file);
  if (auto r = writeAll(fd, path, std::string(kSettingsEditHeader) + *yaml); !r) {
    // The descriptor is closed and the file removed, so a partly written file does not remain.
    close(fd);
    unlink(path.c_str());
    return Fail(Error::Wrapf(std::move(r.error()), "write settings edit file: {}"));
  }
  // close can report a deferred write error, so its failure is treated like a failed write and the
  // file is removed.
  if (close(fd) != 0) {
    Error error = Error::FromErrno("close " + path, errno);
    unlink(path.c_str());
    return Fail(Error::Wrapf(std::move(error), "close settings edit file: {}"));
  }
  return path;
}

}  // namespace tarn::cmd::device
