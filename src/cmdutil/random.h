#pragma once

// The system's cryptographic random source, behind a seam so that commands which need random
// bytes (idempotency keys) can be driven by fixed bytes in tests.

#include <cstdint>
#include <functional>
#include <span>

#include "core/error.h"

namespace tarn::cmdutil {

// Fills buffer completely with random bytes, or fails.
using RandomBytesFunc = std::function<Result<void>(std::span<uint8_t> buffer)>;

// Reads the kernel's random source (getrandom(2)), waiting for it to be seeded if need be.
Result<void> SystemRandomBytes(std::span<uint8_t> buffer);

}  // namespace tarn::cmdutil
