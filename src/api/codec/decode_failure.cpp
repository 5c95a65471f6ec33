/*
 * Builds decoding error messages. DescribeJSONValue names the offending value, the setters record
 * the innermost reason, and the Add methods push path steps as decoding unwinds. ToError then
 * reverses the steps into a path after the root record name and joins that path with the message,
 * or wraps it around the kept cause.
 */
#include "api/codec/decode_failure.h"

#include "encode/json_writer.h"

namespace tarn::api::codec {

std::string DescribeJSONValue(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::number_integer:
      // Numbers carry their value so the message shows what was found, e.g. "number 5"; floats use
      // the JSON writer's number form.
      return "number " + std::to_string(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return "number " + std::to_string(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return "number " + encode::FormatJSONDouble(value.get<double>());
    default:
      return "value";
  }
}

void DecodeFailure::TypeMismatch(std::string_view expected, const nlohmann::json& got) {
  Set("expected " + std::string(expected) + ", got " + DescribeJSONValue(got));
}

void DecodeFailure::Set(std::string message) { message_ = std::move(message); }

// The cause's message also becomes message_, so message() reads the same whichever Set was used.
void DecodeFailure::Set(Error cause) {
  message_ = cause.message();
  cause_ = std::move(cause);
}

void DecodeFailure::SetVerbatim(std::string message) {
  message_ = std::move(message);
  verbatim_ = true;
}

void DecodeFailure::AddMember(std::string_view name) { steps_.push_back("." + std::string(name)); }

void DecodeFailure::AddIndex(size_t index) { steps_.push_back("[" + std::to_string(index) + "]"); }

void DecodeFailure::AddKey(std::string_view key) {
  // Keys are quoted as JSON strings, so a key holding a space, "]" or a quote stays unambiguous in
  // the path.
  steps_.push_back("[" + encode::QuoteJSONString(key) + "]");
}

Error DecodeFailure::ToError(std::string_view root) const {
  // The context in front of the message: "json: Device.capabilities[0].name".
  std::string context;
  if (steps_.empty()) {
    // A verbatim message with no path comes back without the "json" prefix, wrapped around the
    // cause if there is one; with a path it gets the usual context.
    if (verbatim_) return cause_ ? Error::Wrap(message_, *cause_) : Error(message_);
    context = root.empty() ? "json" : "json: " + std::string(root);
  } else {
    std::string path;
    // Steps are stored innermost first, so walking backward gives outer to inner; e.g. ".name",
    // "[0]", ".capabilities" under "Device" give "Device.capabilities[0].name".
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) path += *it;
    // A path that starts at a list or map has no record name in front of it: "[3].name".
    if (root.empty() && path.front() == '.') path.erase(0, 1);
    context = "json: " + std::string(root) + path;
  }
  // With a cause, Error::Wrap joins the context to it and message_ is left out; otherwise the
  // message follows after ": ".
  if (cause_) return Error::Wrap(context, *cause_);
  return Error(context + ": " + message_);
}

}  // namespace tarn::api::codec
