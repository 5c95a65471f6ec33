#pragma once

#include <sys/types.h>

#include <string>

#include "core/error.h"

namespace tarn {

// Creates the directory and its missing parents with mode (before the file-creation mask); a
// directory that already exists is fine. Errors carry their system error code.
Result<void> MkdirAll(const std::string& path, mode_t mode);

// Removes path and, for a directory, everything in it; symbolic links are removed, never
// followed. A path that does not exist is fine.
Result<void> RemoveAll(const std::string& path);

// The whole content of the file at path. Errors carry their system error code.
Result<std::string> ReadFile(const std::string& path);

// Whether something (of any type) exists at path, following symbolic links.
bool Exists(const std::string& path);

}  // namespace tarn
