#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/file.h"
#include "config/groups.h"
#include "core/error.h"

namespace tarn::config {

// The word of --profile that stands for every registered profile.
inline constexpr std::string_view kAllSelector = "all";

// A --profile list with its selectors expanded.
struct ProfileList {
  std::vector<std::string> aliases;  // in order, each once
  bool selected = false;             // an item was a selector ("all" or "@<group>")
};

// Expands the comma-separated --profile text (pieces split and trimmed as splitProfileList
// does): a registered alias stands for itself, whatever it looks like; "all" for every registered
// profile in alias order; "@<group>" for the group's profiles in the group's order; any other
// piece stays as it is, for resolution to report. Repeats are dropped, the first one kept.
// groups is called once, and only when a piece names a group. Fails before anything is asked
// when a group is unknown, lists a profile that is not registered, or a selector stands for no
// profile at all.
Result<ProfileList> ExpandProfileList(std::string_view text, const File& file,
                                      const std::function<Result<Groups>()>& groups);

}  // namespace tarn::config
