#pragma once

// The shape a command declares for the command reference (cli::JSONShape), taken from the
// record's own member description, so that the reference lists the keys the codec writes:
//
//   cmd->json = {cmdutil::ListOf<dm::Device>()};
//   cmd->json = {cmdutil::ObjectOf<dm::DeviceTelemetry>(),
//                cmdutil::ListOf<dm::TelemetryPoint>().When("with --history")};

#include <string>
#include <tuple>
#include <vector>

#include "api/codec/record.h"
#include "cli/output_shape.h"

namespace tarn::cmdutil {

// The record's JSON keys in written order, an optional member's with a trailing "?".
template <api::codec::DescribedRecord T>
std::vector<std::string> RecordKeys() {
  return std::apply(
      [](const auto&... member) {
        return std::vector<std::string>{
            (std::string(member.name) + (member.required ? "" : "?"))...};
      },
      api::codec::Codec<T>::kMembers.members);
}

// One T.
template <api::codec::DescribedRecord T>
cli::JSONShape ObjectOf() {
  return {.form = cli::JSONShape::Form::kObject, .keys = RecordKeys<T>()};
}

// A list of T.
template <api::codec::DescribedRecord T>
cli::JSONShape ListOf() {
  cli::JSONShape shape = ObjectOf<T>();
  shape.form = cli::JSONShape::Form::kList;
  return shape;
}

}  // namespace tarn::cmdutil
