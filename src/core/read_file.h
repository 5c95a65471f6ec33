#pragma once

#include <string>

#include "core/error.h"

namespace tarn {

// The whole content of a file. Errors carry the system's reason and code: "open <path>: No such
// file or directory", "read <path>: Is a directory".
Result<std::string> ReadFile(const std::string& path);

}  // namespace tarn
