#include "cmdutil/profile_completion.h"

#include <algorithm>

#include "config/file.h"
#include "core/strings.h"

namespace tarn::cmdutil {

std::vector<std::string> ProfileAliases() {
  auto file = config::Load();
  if (!file) return {};
  std::vector<std::string> aliases;
  for (const auto& [alias, profile] : file->Profiles) aliases.push_back(alias);
  std::sort(aliases.begin(), aliases.end());
  return aliases;
}

std::vector<std::string> CompleteProfileList(std::string_view word) {
  size_t comma = word.rfind(',');
  std::string_view listed = comma == std::string_view::npos ? "" : word.substr(0, comma + 1);
  std::vector<std::string> taken;
  for (const auto& item : Split(listed, ',')) taken.emplace_back(TrimSpace(item));
  std::vector<std::string> out;
  for (const auto& alias : ProfileAliases()) {
    if (std::find(taken.begin(), taken.end(), alias) != taken.end()) continue;
    out.push_back(std::string(listed) + alias);
  }
  return out;
}

cli::ArgsCompleter CompleteAliasArg() {
  return [](cli::Command&, const cli::Args& args, std::string_view) {
    return args.empty() ? ProfileAliases() : std::vector<std::string>{};
  };
}

}  // namespace tarn::cmdutil
