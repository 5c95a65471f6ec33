#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::cmd::updatecmd {

// The path of the running program with every symbolic link resolved.
Result<std::string> runningExecutable();

// Replaces the file at path with bytes in one step: writes them to a new file named
// ".tarn-update-<random digits>" in path's directory, gives it mode 0755 and renames it over
// path. On any failure the new file is removed and path is left as it was. The new file is held
// (core/held_file.h) until then; the files of earlier updates that were interrupted before
// their rename, which no process holds, are removed first. Errors carry their
// system error code, so a permission problem can be recognised anywhere in the chain.
Result<void> replaceExecutable(const std::string& path, std::string_view bytes);

}  // namespace tarn::cmd::updatecmd
