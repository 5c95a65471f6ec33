/*
 * Expands a --profile text into aliases. Each comma-separated piece is one of four kinds: a
 * registered alias, the "all" selector (every registered profile, in the map's order), an
 * "@<group>" selector, or any other name, kept as typed. Groups are loaded at most once, on the
 * first "@" piece. orderedAliases drops repeats, so each alias appears once, in order of first
 * appearance.
 */
#include "config/selectors.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "config/resolve.h"
#include "core/strings.h"

namespace tarn::config {

namespace {

// The aliases kept so far, each once, in order of first appearance.
class orderedAliases {
 public:
  void Add(const std::string& alias) {
    if (seen_.insert(alias).second) list_.push_back(alias);
  }
  std::vector<std::string> Take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
  std::unordered_set<std::string> seen_;
};

// Checks every member before adding any, so a bad group adds nothing. For example, group web = [a,
// ghost] fails on ghost with a still not added.
Result<void> addGroup(const std::string& name, const Groups& groups, const File& file,
                      orderedAliases& out) {
  auto group = groups.find(name);
  if (group == groups.end()) {
    return Fail(Error::Format("no such host group {} (see \"tarn auth group ls\")", Quote(name)));
  }
  if (group->second.empty()) {
    return Fail(
        Error::Format("host group {} lists no profiles (see \"tarn auth group set {} <alias>...\")",
                      Quote(name), name));
  }
  for (const auto& alias : group->second) {
    if (!file.Profiles.contains(alias)) {
      return Fail(Error::Format(
          "host group {} lists {}, which is not a registered profile (see \"tarn auth group "
          "ls\")",
          Quote(name), Quote(alias)));
    }
  }
  for (const auto& alias : group->second) out.Add(alias);
  return Ok();
}

}  // namespace

Result<ProfileList> ExpandProfileList(std::string_view text, const File& file,
                                      const std::function<Result<Groups>()>& groups) {
  ProfileList expanded;
  orderedAliases out;
  std::optional<Groups> loaded;
  for (const auto& piece : splitProfileList(text)) {
    // A registered alias wins over a selector spelling, so a profile registered under the
    // selector's name is taken as itself.
    if (file.Profiles.contains(piece)) {
      out.Add(piece);
    } else if (piece == kAllSelector) {
      expanded.selected = true;
      if (file.Profiles.empty()) {
        return Fail("\"all\" stands for no profile: none is registered (see \"tarn auth login\")");
      }
      for (const auto& [alias, profile] : file.Profiles) out.Add(alias);
    } else if (piece.starts_with('@')) {
      expanded.selected = true;
      if (!loaded) {
        // Without a loader the groups are empty, so every "@name" fails as an unknown group.
        auto read = groups ? groups() : Result<Groups>(Groups{});
        if (!read) return Fail(read.error());
        loaded = std::move(*read);
      }
      if (auto added = addGroup(piece.substr(1), *loaded, file, out); !added) {
        return Fail(added.error());
      }
    } else {
      out.Add(piece);
    }
  }
  expanded.aliases = out.Take();
  return expanded;
}

}  // namespace tarn::config
