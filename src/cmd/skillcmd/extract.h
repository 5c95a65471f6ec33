#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace tarn::cmd::skillcmd {

// The largest file a skill archive may carry.
inline constexpr size_t kMaxSkillFile = size_t{8} << 20;

// Unpacks the skill archive (gzip-compressed tar) at archive_path into dest, an empty
// directory. Entries must lie under tarn/ and be regular files or directories; files are
// written with mode 0644 and directories with 0755, whatever the archive says. Metadata of
// other platforms (._* and .DS_Store) is skipped. Fails, with dest holding what was written so
// far, on the first entry that would escape dest, lies outside tarn/, is of another type or
// is larger than kMaxSkillFile (no file is ever written shortened).
Result<void> extract(const std::string& archive_path, const std::string& dest);

}  // namespace tarn::cmd::skillcmd
