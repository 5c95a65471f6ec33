/*
 * Checks that idempotencyKey turns sixteen bytes from the factory's random source into a "tarn-"
 * key of lowercase hex, and falls back to the factory clock when that source fails. Every test
 * builds its factory through factoryWith, which pins the clock so the fallback key is predictable.
 */
#include "cmd/device/cmd/idempotency.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tarn::cmd::device {
namespace {

class FixedClock final : public cmdutil::Clock {
 public:
  explicit FixedClock(Time now) : now_(now) {}
  Time Now() const override { return now_; }
  bool Sleep(const http::Context&, std::chrono::milliseconds) const override { return true; }

 private:
  Time now_;
};

// Pairs the given random source with a clock fixed at 1780000000 seconds and 123456789
// nanoseconds, so a clock-based key is always the same.
cmdutil::Factory factoryWith(cmdutil::RandomBytesFunc random) {
  cmdutil::Factory f;
  f.clock = std::make_shared<FixedClock>(Time::FromUnix(1'780'000'000, 123'456'789));
  f.RandomBytes = std::move(random);
  return f;
}

TEST(IdempotencyKeyTest, HexOfSixteenRandomBytes) {
  auto f = factoryWith([](std::span<uint8_t> buffer) -> Result<void> {
    // Byte i is i*17, so the bytes run 0x00, 0x11, 0x22 up to 15*17 = 255 = 0xff. The digits must
    // come out lowercase and in buffer order.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 17);
    return Ok();
  });
  EXPECT_EQ(idempotencyKey(f), "tarn-00112233445566778899aabbccddeeff");
}

TEST(IdempotencyKeyTest, ClockWhenTheRandomSourceFails) {
  auto f = factoryWith([](std::span<uint8_t>) -> Result<void> { return Fail("no entropy"); });
  // Seconds and nanoseconds of the fixed clock are joined with no separator: 1780000000 followed
  // by 123456789.
  EXPECT_EQ(idempotencyKey(f), "tarn-1780000000123456789");
}

TEST(IdempotencyKeyTest, SystemSourceGivesFreshKeys) {
  auto f = factoryWith(cmdutil::SystemRandomBytes);
  const std::regex shape("tarn-[0-9a-f]{32}");
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string key = idempotencyKey(f);
    EXPECT_TRUE(std::regex_match(key, shape)) << key;
    keys.insert(key);
  }
  // Any repeated key would leave fewer than eight entries in the set.
  EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
}  // namespace tarn::cmd::device
