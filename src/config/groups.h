#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarn::config {

// Host groups: group name -> the aliases of its profiles, in the order they were given. They live
// in groups.yaml beside the configuration file, not in it: a tarn that does not know about groups
// rewrites config.yaml without the keys it does not know, and would silently drop them. The same
// lock (LockFile of the configuration file's path) guards both.
using Groups = std::map<std::string, std::vector<std::string>>;

// groups.yaml in the configuration file's directory; "" when config_path is "".
std::string GroupsPath(const std::string& config_path);

// Reads the groups beside the configuration file at config_path. No file (or no home directory)
// gives no groups; malformed content fails with "parsing <path>: <reason>".
Result<Groups> LoadGroups(const std::string& config_path);

// Writes the groups beside the configuration file, replacing the file atomically (bits 0600 for
// a new one, in a directory made with bits 0700). Callers hold the configuration file's lock.
Result<void> SaveGroups(const std::string& config_path, const Groups& groups);

// Takes alias out of every group that lists it and saves the groups when that changes them; a
// group keeps its name when it loses its last profile. Callers hold the configuration file's lock.
Result<void> RemoveFromGroups(const std::string& config_path, const std::string& alias);

// Whether name can be a group's name: one that "--profile @<name>" can name again, so no comma,
// not empty, no white space at either end, not starting with "-" (read as an option) or "@".
// Fails with "invalid group name %q: <why>".
Result<void> CheckGroupName(std::string_view name);

// The groups that list alias, by name.
std::vector<std::string> GroupsOf(const Groups& groups, const std::string& alias);

}  // namespace tarn::config
