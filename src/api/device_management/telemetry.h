/*
 * Declares the telemetry records and their JSON key maps. DeviceTelemetry is a device's latest
 * sample, TelemetryPoint one sample of a history, and TelemetrySchema the catalogue of
 * MetricDefinition entries, whose Name is the key used in both metrics maps. Timestamps are
 * tarn::Time values, the RFC 3339 type from core.
 */
#pragma once

// Current telemetry, telemetry history points and the metric catalogue.

#include <optional>
#include <string>
#include <vector>

#include "api/device_management/enums.h"
#include "api/device_management/json.h"
#include "core/flat_map.h"
#include "core/rfc3339.h"

namespace tarn::api::device_management {

// Metric name to value, single precision; a handful per sample, in ascending order of names.
using MetricValues = FlatMap<float>;

struct DeviceTelemetry {
  std::string DeviceId{};                                    // the managed device
  std::optional<std::vector<std::string>> InvalidMetrics{};  // absent: written as null
  std::optional<MetricValues> Metrics{};                     // absent: written as null
  std::string Schema{};
  // Decoded as a tarn::Time from its RFC 3339 text.
  tarn::Time UpdatedAt{};
};

constexpr auto JSONMembers(codec::Tag<DeviceTelemetry>) {
  using R = DeviceTelemetry;
  return codec::Record<R>("DeviceTelemetry",                                       //
                          codec::Required("device_id", &R::DeviceId),              //
                          codec::Required("invalid_metrics", &R::InvalidMetrics),  //
                          codec::Required("metrics", &R::Metrics),                 //
                          codec::Required("schema", &R::Schema),                   //
                          codec::Required("updated_at", &R::UpdatedAt));
}

// Both keys are Required; a point whose "metrics" is null keeps Metrics empty, which differs from
// a point with an empty map.
struct TelemetryPoint {
  std::optional<MetricValues> Metrics{};
  tarn::Time Time{};
};

constexpr auto JSONMembers(codec::Tag<TelemetryPoint>) {
  using R = TelemetryPoint;
  return codec::Record<R>("TelemetryPoint",                         //
                          codec::Required("metrics", &R::Metrics),  //
                          codec::Required("time", &R::Time));
}

struct MetricDefinition {
  std::string Description{};
  // Decoded through MetricKind's mapping in enums.h.
  MetricKind Kind{};
  std::string Name{};  // the key used in metrics maps
  // The only Optional key of the record: a metric without a unit leaves this empty.
  std::optional<std::string> Unit{};
};

constexpr auto JSONMembers(codec::Tag<MetricDefinition>) {
  using R = MetricDefinition;
  return codec::Record<R>("MetricDefinition",                               //
                          codec::Required("description", &R::Description),  //
                          codec::Required("kind", &R::Kind),                //
                          codec::Required("name", &R::Name),                //
                          codec::Optional("unit", &R::Unit));
}

struct TelemetrySchema {
  std::string Id{};
  // A Required key but a nullable list; an empty optional means the schema sent null, not an empty
  // list.
  std::optional<std::vector<MetricDefinition>> Metrics{};
};

constexpr auto JSONMembers(codec::Tag<TelemetrySchema>) {
  using R = TelemetrySchema;
  return codec::Record<R>("TelemetrySchema",              //
                          codec::Required("id", &R::Id),  //
                          codec::Required("metrics", &R::Metrics));
}

}  // namespace tarn::api::device_management
