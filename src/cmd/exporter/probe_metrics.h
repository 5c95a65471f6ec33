#pragma once

// What a probe exposes: a gauge per telemetry metric (device and kind labels, the unit from the
// device's telemetry schema), the devices' names and states as an info metric and a state set,
// and whether each part of the probe answered.

#include <vector>

#include "cmd/exporter/probe.h"
#include "encode/metrics_text.h"

namespace tarn::cmd::exporter {

// The probe's metric families, in a fixed order: tarn_up, tarn_probe_duration_seconds, the
// collectors' up and durations, the device info and state families, each device's telemetry
// up, then one family per telemetry metric in order of name. A value the host flags invalid,
// a metric of a device whose schema did not answer, and a metric whose name has no letter or
// digit are left out. Families without samples are left out too, except the fixed ones.
std::vector<encode::MetricFamily> ProbeMetrics(const ProbeData& data);

// The number of samples in families.
size_t SeriesCount(const std::vector<encode::MetricFamily>& families);

// The states a device's state set always carries, each 1 or 0; a state outside them is added
// for the device that reports it.
inline constexpr std::string_view kKnownDeviceStates[] = {"online", "degraded", "offline",
                                                          "failed"};

}  // namespace tarn::cmd::exporter
