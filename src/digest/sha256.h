#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::digest {

// The SHA-256 digest of data as 64 lowercase hexadecimal digits. libcrypto is loaded on the
// first call; failing to load it is the only error.
Result<std::string> SHA256Hex(std::string_view data);

}  // namespace tarn::digest
