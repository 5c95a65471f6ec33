#pragma once

// The temporary file in which a user edits a settings document.

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::cmd::device {

// The two comment lines at the top of every edit file.
inline constexpr std::string_view kSettingsEditHeader =
    "# Edit values below. Lines beginning with '#' are ignored.\n"
    "# schema and resource_version identify the edit baseline and must not be changed.\n";

// Writes the document (JSON text) as YAML under kSettingsEditHeader to a new file
// "tarn-settings-<random digits>.yaml" in temp_dir, readable and writable by its owner only,
// and returns its path. Keys are sorted, nesting is indented by four blanks, and numbers are
// written as doubles in their shortest form. A file that could not be written completely is
// removed. Errors: "decode current settings: %w", "encode editable settings: %w",
// "create settings edit file: %w", "write settings edit file: %w", "close settings edit
// file: %w".
Result<std::string> createSettingsEditFile(std::string_view document_json,
                                           const std::string& temp_dir);

// $TMPDIR when set and not empty, else /tmp.
std::string SettingsEditDir(const std::string& tmpdir_env);

}  // namespace tarn::cmd::device
