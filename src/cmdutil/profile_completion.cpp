#include "cmdutil/profile_completion.h"

#include <algorithm>

#include "config/file.h"
#include "core/strings.h"

namespace tarn::cmdutil {

std::vector<std::string> ProfileAliases(const std::string& config_path) {
  auto file = config::Load(config_path);
  if (!file) return {};
  std::vector<std::string> aliases;
  for (const auto& [alias, profile] : file->Profiles) aliases.push_back(alias);
  std::sort(aliases.begin(), aliases.end());
  return aliases;
}

std::vector<std::string> CompleteProfileList(const std::string& config_path,
                                             std::string_view word) {
  size_t comma = word.rfind(',');
  std::string_view listed = comma == std::string_view::npos ? "" : word.substr(0, comma + 1);
  std::vector<std::string> taken;
  for (const auto& item : Split(listed, ',')) taken.emplace_back(TrimSpace(item));
  std::vector<std::string> out;
  for (const auto& alias : ProfileAliases(config_path)) {
    if (std::find(taken.begin(), taken.end(), alias) != taken.end()) continue;
    out.push_back(std::string(listed) + alias);
  }
  return out;
}

cli::ArgsCompleter CompleteAliasArg(std::string config_path) {
  return [config_path = std::move(config_path)](cli::Command&, const cli::Args& args,
                                                std::string_view) {
    return args.empty() ? ProfileAliases(config_path) : std::vector<std::string>{};
  };
}

}  // namespace tarn::cmdutil
