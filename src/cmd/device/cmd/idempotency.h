#pragma once

// The keys that make a command submission safe to repeat: the host answers a repeated key with
// the operation it first created instead of starting a second one.

#include <string>

#include "cmdutil/factory.h"

namespace tarn::cmd::device {

// A fresh key: "tarn-" and 32 lower-case hexadecimal digits of 16 bytes from f.RandomBytes.
// Should the random source fail, "tarn-" and the current time (f.clock) in nanoseconds since
// the Unix epoch, so a submission is never held up by a missing key.
std::string idempotencyKey(const cmdutil::Factory& f);

}  // namespace tarn::cmd::device
