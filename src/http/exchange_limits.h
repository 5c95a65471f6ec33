#pragma once

#include <chrono>
#include <optional>

namespace tarn::http {

// Below this many bytes a second a transfer counts as stalled: a host that went silent, or
// one that sends its answer a byte at a time.
inline constexpr long kStallFloorBytesPerSecond = 100;

// How long one exchange may go on. Every client carries them; the run's settings decide them.
struct ExchangeLimits {
  // Connecting (TLS handshake included) must succeed within this time, and a transfer that
  // stays under kStallFloorBytesPerSecond for this long is given up. curl counts the stall in
  // whole seconds: a shorter time counts as one second.
  std::chrono::milliseconds stall{30'000};
  // The whole exchange, redirects and body included (--request-timeout); nullopt: no limit.
  std::optional<std::chrono::milliseconds> total;
};

}  // namespace tarn::http
