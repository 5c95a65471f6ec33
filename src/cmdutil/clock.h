#pragma once

// The time source of commands: the wall clock and a sleep that the command's context can cut
// short. Commands that poll (operation waits, the telemetry watch) take it from the Factory, so
// unit tests drive them with a fake clock instead of real time.

#include <chrono>
#include <memory>

#include "core/rfc3339.h"
#include "http/context.h"

namespace tarn::cmdutil {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current wall-clock time.
  virtual Time Now() const = 0;
  // Waits for d without using the CPU. Returns false when ctx ended before d had passed.
  virtual bool Sleep(const http::Context& ctx, std::chrono::milliseconds d) const = 0;
};

// The system clock and a real blocking wait.
std::shared_ptr<const Clock> SystemClock();

}  // namespace tarn::cmdutil
