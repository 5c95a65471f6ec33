#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tarn::api::codec {

// Where and why decoding stopped. Decoders fill it only on failure: the innermost decoder sets
// the message, and each enclosing record, list or map adds its step to the path while the
// decoder unwinds, so successful decoding never pays for building paths.
class DecodeFailure {
 public:
  // The value has the wrong JSON type: "expected string, got number 5".
  void TypeMismatch(std::string_view expected, const nlohmann::json& got);
  void Set(std::string message);
  // A failure with an inner error kept as the cause (a bad timestamp).
  void Set(Error cause);
  // A message that stands on its own at the top level, without the record name (used by the
  // open records, whose errors have their own fixed wording).
  void SetVerbatim(std::string message);

  void AddMember(std::string_view name);
  void AddIndex(size_t index);
  void AddKey(std::string_view key);

  const std::string& message() const { return message_; }

  // "json: Device.capabilities[0].name: expected string, got number 5"; root is the name of
  // the record decoded at the top (empty for lists, maps and scalars).
  Error ToError(std::string_view root) const;

 private:
  std::string message_;
  std::optional<Error> cause_;
  bool verbatim_ = false;
  std::vector<std::string> steps_;  // innermost first
};

// "number 5", "string", "object": how a value is named in decoding errors.
std::string DescribeJSONValue(const nlohmann::json& value);

}  // namespace tarn::api::codec
