#pragma once

// The skill's command reference (skill/tarn/reference.md), generated from the command tree so
// that it cannot drift from the binary: every visible command with its use line, aliases,
// flags (type, default, help), the documents it writes under -o json and its exit statuses.

#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace tarn::cmd::skillcmd {

// The reference of the tree under root, in Markdown. Hidden commands and flags are left out, as
// is -h/--help (said once); the root's persistent flags are listed once, as the global flags;
// help and completion get one line each.
std::string CommandReference(const cli::Command& root);

// "skill reference": prints CommandReference of the running tree. Hidden from help and
// completion; scripts/skill-reference writes its output to skill/tarn/reference.md.
std::unique_ptr<cli::Command> newReferenceCmd(cmdutil::Factory& f);

}  // namespace tarn::cmd::skillcmd
