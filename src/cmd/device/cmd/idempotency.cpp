/*
 * Produces idempotency keys from 16 random bytes, falling back to a nanosecond timestamp from the
 * factory clock.
 */
#include "cmd/device/cmd/idempotency.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace tarn::cmd::device {

std::string idempotencyKey(const cmdutil::Factory& f) {
  std::array<uint8_t, 16> bytes{};
  // An unset RandomBytes and a failing one both lead to the clock fallback.
  if (f.RandomBytes && f.RandomBytes(bytes)) {
    std::string key = "tarn-";
    for (uint8_t b : bytes) key += fmt::format("{:02x}", b);
    return key;
  }
  Time now = f.clock->Now();
  // For example, 1 second and 5 nanoseconds give "tarn-1000000005"; keys made this way are
  // distinct only as far as the clock's readings differ.
  return fmt::format("tarn-{}", now.unix_seconds * 1'000'000'000 + now.nanos);
}

}  // namespace tarn::cmd::device
