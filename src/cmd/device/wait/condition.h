#pragma once

// The condition of "device wait --for": the device's state, or one telemetry metric compared
// with a number, and what one look at the device says about it.

#include <string>
#include <string_view>

#include "api/device_management/responses.h"
#include "core/error.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

struct WaitCondition {
  std::string subject;  // "state", or a metric name
  std::string op;       // "=", "!=", "<", "<=", ">", ">=" ("==" is read as "=")
  std::string value;    // the right-hand side as written
  float number = 0;     // the right-hand side of a metric comparison
  std::string text;     // the whole condition as written, without surrounding blanks

  bool OnState() const { return subject == "state"; }
};

// Reads "state=online", "state!=offline", "temperature_c<45", "rpm >= 1200". The state takes =
// and != with any non-empty text; a metric takes every operator with a finite number. Errors
// name the expression: invalid --for "rpm>=fast": "fast" is not a number
Result<WaitCondition> ParseWaitCondition(std::string_view expr);

// What one look at a device showed: whether the condition holds, and what was seen, as the
// time-out message shows it ("state=degraded", "temperature_c=51.2", "temperature_c not
// reported", "temperature_c invalid").
struct WaitObservation {
  bool met = false;
  std::string seen;
};

WaitObservation ObserveState(const WaitCondition& cond, const dm::Device& device);
WaitObservation ObserveTelemetry(const WaitCondition& cond, const dm::DeviceTelemetry& telemetry);

}  // namespace tarn::cmd::device
