/*
 * Maps agent names and command-line choices to the skills directories the skill is installed into,
 * and reads which version each directory holds. resolveTargets chooses between explicit
 * directories, named agents and detection. detectTargets and installedVersion consult the file
 * system.
 */
#include "cmd/skillcmd/targets.h"

#include <algorithm>

#include "core/files.h"
#include "core/path.h"
#include "core/strings.h"

namespace tarn::cmd::skillcmd {

std::vector<std::pair<std::string, std::string>> knownTargets(std::string_view home) {
  if (home.empty()) return {};
  return {{"claude", JoinPath(home, ".claude/skills")},
          {"codex", JoinPath(home, ".agents/skills")}};
}

std::vector<std::string> detectTargets(std::string_view home) {
  std::vector<std::string> found;
  for (const auto& [agent, dir] : knownTargets(home)) {
    // Checking the parent lets a first install create the skills directory for an agent that is
    // present.
    if (Exists(PathDir(dir))) found.push_back(dir);
  }
  return found;
}

Result<std::vector<std::string>> resolveTargets(std::string_view home,
                                                const std::vector<std::string>& agents,
                                                const std::vector<std::string>& dirs) {
  // Explicit directories win outright, and the agent list is then ignored, even when it holds
  // unknown names.
  if (!dirs.empty()) return dirs;
  std::vector<std::string> targets;
  if (!agents.empty()) {
    auto known = knownTargets(home);
    for (const std::string& agent : agents) {
      auto it = std::find_if(known.begin(), known.end(),
                             [&](const auto& entry) { return entry.first == agent; });
      if (it == known.end()) {
        return Fail(Error::Format("unknown --agent {} (expected claude or codex)", Quote(agent)));
      }
      // Naming an agent twice yields its directory twice.
      targets.push_back(it->second);
    }
  } else {
    targets = detectTargets(home);
  }
  if (targets.empty()) {
    return Fail(
        "no agent skills directory detected (~/.claude or ~/.agents)\n"
        "use --agent claude|codex or --dir <path>");
  }
  return targets;
}

std::string installedVersion(const std::string& target) {
  std::string skill = JoinPath(target, kSkillRoot);
  auto version = ReadFile(JoinPath(skill, "VERSION"));
  // A VERSION file holding only white space trims to "" and counts as nothing installed.
  if (!version) return Exists(JoinPath(skill, "SKILL.md")) ? "unknown" : "";
  return std::string(TrimSpace(*version));
}

}  // namespace tarn::cmd::skillcmd
