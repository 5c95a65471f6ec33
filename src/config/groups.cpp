/*
 * Keeps host groups in groups.yaml next to the configuration file. GroupsPath derives its path,
 * LoadGroups reads it through decodeGroups, SaveGroups writes it back through ReplaceFile, and
 * RemoveFromGroups loads, edits and saves. CheckGroupName and GroupsOf work on a name or a loaded
 * Groups without touching the file. A missing file reads as no groups, so the first save creates
 * it.
 */
#include "config/groups.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "config/replace_file.h"
#include "config/resolve.h"
#include "core/files.h"
#include "core/strings.h"
#include "encode/yaml_emitter.h"

namespace tarn::config {

namespace {

// An empty document, a mapping without groups, or a null groups all give no groups. Each group
// name must be a scalar and its value a list of scalar aliases, or null, which gives a group with
// no aliases.
Result<Groups> decodeGroups(const std::string& text) {
  Groups groups;
  try {
    const YAML::Node root = YAML::Load(text);
    if (root.IsNull()) return groups;
    if (!root.IsMap()) return Fail("yaml: the groups must be a mapping");
    const YAML::Node by_name = root["groups"];
    if (!by_name.IsDefined() || by_name.IsNull()) return groups;
    if (!by_name.IsMap()) return Fail("yaml: groups must be a mapping of group names");
    for (auto it = by_name.begin(); it != by_name.end(); ++it) {
      // Copies of the pair's nodes: it-> gives a temporary, and a range-for over a member of it
      // would walk a node that is already gone.
      const YAML::Node key = it->first;
      const YAML::Node list = it->second;
      if (!key.IsScalar()) return Fail("yaml: every group name must be a scalar");
      const std::string name = key.Scalar();
      std::vector<std::string> aliases;
      if (!list.IsNull()) {
        if (!list.IsSequence()) {
          return Fail(Error::Format("yaml: group {} must be a list of aliases", Quote(name)));
        }
        for (const auto& alias : list) {
          if (!alias.IsScalar()) {
            return Fail(Error::Format("yaml: group {} must be a list of aliases", Quote(name)));
          }
          aliases.push_back(alias.Scalar());
        }
      }
      groups[name] = std::move(aliases);
    }
  } catch (const YAML::Exception& e) {
    // yaml-cpp's parser errors keep only its message, behind the same "yaml: " prefix as the
    // checks above.
    return Fail(Error("yaml: " + e.msg));
  }
  return groups;
}

}  // namespace

// Replaces the last path component, so /home/u/.config/tarn/config.yaml gives
// /home/u/.config/tarn/groups.yaml, and a bare config.yaml gives groups.yaml in the working
// directory.
std::string GroupsPath(const std::string& config_path) {
  if (config_path.empty()) return "";
  auto slash = config_path.find_last_of('/');
  if (slash == std::string::npos) return "groups.yaml";
  return config_path.substr(0, slash + 1) + "groups.yaml";
}

Result<Groups> LoadGroups(const std::string& config_path) {
  std::string path = GroupsPath(config_path);
  if (path.empty()) return Groups{};
  auto data = ReadFile(path);
  if (!data) {
    if (data.error().IsNotFound()) return Groups{};
    return Fail(data.error());
  }
  auto groups = decodeGroups(*data);
  // The path goes in front so the message names the malformed file.
  if (!groups) return Fail(Error::Wrapf(groups.error(), "parsing {}: {}", path));
  return groups;
}

Result<void> SaveGroups(const std::string& config_path, const Groups& groups) {
  std::string path = GroupsPath(config_path);
  if (path.empty()) return Fail("could not determine home directory");
  // A path without a slash, or one directly under /, has no directory to make.
  if (auto slash = path.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto made = MakeDirectories(path.substr(0, slash), 0700); !made) return made;
  }
  nlohmann::ordered_json by_name = nlohmann::ordered_json::object();
  for (const auto& [name, aliases] : groups) by_name[name] = aliases;
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  // With no groups the key is left out; a group with no aliases is written as an empty list.
  if (!groups.empty()) root["groups"] = std::move(by_name);
  auto text = encode::EmitYAML(root, {.indent = 4, .sort_keys = false});
  if (!text) return Fail(text.error());
  return ReplaceFile(path, *text, 0600);
}

Result<void> RemoveFromGroups(const std::string& config_path, const std::string& alias) {
  auto groups = LoadGroups(config_path);
  if (!groups) return Fail(groups.error());
  bool changed = false;
  for (auto& [name, aliases] : *groups) {
    // std::remove drops every copy of alias, duplicates included; changed records whether any list
    // shrank.
    auto kept = std::remove(aliases.begin(), aliases.end(), alias);
    changed = changed || kept != aliases.end();
    aliases.erase(kept, aliases.end());
  }
  // Nothing is written when no group listed the alias, so the file is neither created nor
  // rewritten.
  if (!changed) return Ok();
  return SaveGroups(config_path, *groups);
}

Result<void> CheckGroupName(std::string_view name) {
  auto refuse = [&](std::string_view why) {
    return Fail(Error::Format("invalid group name {}: {}", Quote(name), why));
  };
  // The comma test comes first, so splitProfileList sees at most one item; that item must equal
  // name for both ends to be free of white space.
  if (name.find(',') != std::string_view::npos) {
    return refuse(
        "a group name cannot contain a comma (--profile separates its items with commas)");
  }
  auto pieces = splitProfileList(name);
  if (pieces.empty()) return refuse("a group name cannot be empty or blank");
  if (pieces.front() != name) {
    return refuse(
        "a group name cannot start or end with white space (--profile trims it from each item)");
  }
  if (name.starts_with('-')) {
    return refuse("a group name cannot start with \"-\" (it would be read as an option)");
  }
  if (name.starts_with('@')) {
    return refuse("a group name cannot start with \"@\" (--profile @<group> adds it)");
  }
  return Ok();
}

// Names come out in the map's sorted order, each once even when its group lists alias twice.
std::vector<std::string> GroupsOf(const Groups& groups, const std::string& alias) {
  std::vector<std::string> names;
  for (const auto& [name, aliases] : groups) {
    if (std::find(aliases.begin(), aliases.end(), alias) != aliases.end()) names.push_back(name);
  }
  return names;
}

}  // namespace tarn::config
