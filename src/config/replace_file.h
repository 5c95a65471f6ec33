#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::config {

// Creates dir and its missing parents with the given bits; existing directories keep theirs.
Result<void> MakeDirectories(const std::string& dir, mode_t mode);

// Replaces the content of path with data so that readers and crashes see either the old or the
// new content, never a mix: the data goes to a temporary file in the same directory, which is
// synced and renamed over path. A new file gets new_mode; an existing one keeps its bits and,
// where permitted, its owner. A symbolic link at path is followed and its target replaced.
Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t new_mode);

}  // namespace tarn::config
