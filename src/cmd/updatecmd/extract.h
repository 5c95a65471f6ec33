#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::cmd::updatecmd {

// The most of the executable that is read from a release archive.
inline constexpr size_t kMaxExecutable = size_t{256} << 20;

// The executable inside a release archive (gzip-compressed tar): the content of the first
// regular file whose cleaned name ends in the element "tarn" and whose name contains "bin/"
// (bin/tarn, tarn-v0.2.8/bin/tarn). Fails with "archive layout unexpected: tarn binary not
// found" when there is none, and when that file is larger than limit rather than returning
// part of it.
Result<std::string> extractBinary(std::string_view archive, size_t limit = kMaxExecutable);

}  // namespace tarn::cmd::updatecmd
