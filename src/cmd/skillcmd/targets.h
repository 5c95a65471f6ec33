#pragma once

// Where the skill goes: the skills directories of the coding agents tarn knows, and what each
// of them holds.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace tarn::cmd::skillcmd {

// The skill's own directory inside a skills directory, and its files.
inline constexpr std::string_view kSkillRoot = "tarn";

// The known agents and their skills directories under home, claude first: claude is
// ~/.claude/skills, codex is ~/.agents/skills. None when home is empty (unknown).
std::vector<std::pair<std::string, std::string>> knownTargets(std::string_view home);

// The skills directories of the agents present: those whose parent (~/.claude, ~/.agents)
// exists. The skills directory itself need not exist yet.
std::vector<std::string> detectTargets(std::string_view home);

// The targets a command addresses: the --dir list as given when there is one, else the
// --agent list mapped through knownTargets, else detectTargets. Fails for an unknown agent name
// and when no target is left.
Result<std::vector<std::string>> resolveTargets(std::string_view home,
                                                const std::vector<std::string>& agents,
                                                const std::vector<std::string>& dirs);

// The skill version a target holds: target/tarn/VERSION without surrounding white space;
// "unknown" when that file cannot be read but target/tarn/SKILL.md exists; "" when nothing is
// installed (an empty VERSION file included).
std::string installedVersion(const std::string& target);

}  // namespace tarn::cmd::skillcmd
