/*
 * Reads profile aliases and group names from the configuration for shell completion, and builds
 * candidates for a comma-separated --profile value. A file that cannot be read gives no candidates
 * rather than an error. CompleteProfileList keeps the text up to the last comma as a prefix. It
 * then offers each alias, group selector and the all selector that is not already listed.
 */
#include "cmdutil/profile_completion.h"

#include <algorithm>

#include "config/file.h"
#include "config/groups.h"
#include "config/selectors.h"
#include "core/strings.h"

namespace tarn::cmdutil {

std::vector<std::string> ProfileAliases(const std::string& config_path) {
  auto file = config::Load(config_path);
  if (!file) return {};
  std::vector<std::string> aliases;
  for (const auto& [alias, profile] : file->Profiles) aliases.push_back(alias);
  // Sorted so that CompleteProfileList can binary_search it.
  std::sort(aliases.begin(), aliases.end());
  return aliases;
}

std::vector<std::string> GroupNames(const std::string& config_path) {
  auto groups = config::LoadGroups(config_path);
  if (!groups) return {};
  std::vector<std::string> names;
  for (const auto& [name, aliases] : *groups) names.push_back(name);
  return names;
}

std::vector<std::string> CompleteProfileList(const std::string& config_path,
                                             std::string_view word) {
  size_t comma = word.rfind(',');
  // For "a,b,c", listed is "a,b," and taken holds a and b. The text after the last comma plays no
  // part, and every candidate starts with listed.
  std::string_view listed = comma == std::string_view::npos ? "" : word.substr(0, comma + 1);
  std::vector<std::string> taken;
  for (const auto& item : Split(listed, ',')) taken.emplace_back(TrimSpace(item));
  auto aliases = ProfileAliases(config_path);
  std::vector<std::string> out;
  auto offer = [&](const std::string& item) {
    if (std::find(taken.begin(), taken.end(), item) != taken.end()) return;
    out.push_back(std::string(listed) + item);
  };
  for (const auto& alias : aliases) offer(alias);
  for (const auto& group : GroupNames(config_path)) {
    std::string selector = "@" + group;
    // A group selector is left out when an alias has exactly that name, since the alias then
    // stands for itself.
    if (!std::binary_search(aliases.begin(), aliases.end(), selector)) offer(selector);
  }
  std::string all(config::kAllSelector);
  // The all selector is offered only when at least one alias is registered.
  if (!aliases.empty() && !std::binary_search(aliases.begin(), aliases.end(), all)) offer(all);
  return out;
}

cli::ArgsCompleter CompleteAliasArg(std::string config_path) {
  return [config_path = std::move(config_path)](cli::Command&, const cli::Args& args,
                                                std::string_view) {
    return args.empty() ? ProfileAliases(config_path) : std::vector<std::string>{};
  };
}

}  // namespace tarn::cmdutil
