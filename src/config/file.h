#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/rfc3339.h"

namespace tarn::config {

// One registered host.
struct Profile {
  std::string Host;   // gateway base URL with scheme, no trailing slash
  std::string Token;  // access token, sent verbatim as the Authorization header
  std::string Username;
  bool Insecure = false;  // skip TLS certificate verification for this host
  std::string DeviceHash;
  std::string DeviceName;
  std::string DeviceModel;
  std::string RefreshToken;
  Time TokenExpiresAt;  // the zero time means unknown

  friend bool operator==(const Profile&, const Profile&) = default;
};

// The configuration file: the active alias and the registered hosts by alias.
struct File {
  std::string Current;
  std::map<std::string, Profile> Profiles;

  // Writes the whole record to path, creating missing directories with bits 0700. The file is
  // replaced atomically (a temporary file in the same directory, synced, then renamed over it),
  // so a crash leaves either the old or the new content. A new file gets bits 0600; an existing
  // one keeps its bits (and, where permitted, its owner); a symbolic link is written through.
  // The temporary files of earlier saves that were killed before their rename, and that no
  // live process holds, are removed first (config/replace_file.h).
  // An empty path (Path of an empty home) fails with "could not determine home directory";
  // system errors are returned as they are.
  Result<void> Save(const std::string& path) const;

  friend bool operator==(const File&, const File&) = default;
};

// The configuration file of the user whose home directory is home:
// <home>/.config/tarn/config.yaml, or "" when home is empty (no home directory).
std::string Path(std::string_view home);

// Reads the file at path. An empty path (no home directory) or a missing file gives an empty
// File; other read errors are returned as they are; malformed content fails with
// "parsing <path>: <reason>". The returned File always has a (possibly empty) map of profiles.
Result<File> Load(const std::string& path);

// The YAML text of a File (four-space indentation, keys in field order, profiles sorted by
// alias with digit runs compared by value, empty fields left out except host).
Result<std::string> EncodeFile(const File& file);
// Reads YAML text into a File; errors name the line but not the path.
Result<File> DecodeFile(const std::string& text);

}  // namespace tarn::config
