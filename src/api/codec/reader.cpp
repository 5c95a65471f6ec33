#include "api/codec/reader.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "api/codec/scan.h"
#include "encode/json_writer.h"

namespace tarn::api::codec {

double Scalar::AsDouble() const {
  switch (kind) {
    case Kind::Integer:
      return static_cast<double>(integer);
    case Kind::Unsigned:
      return static_cast<double>(unsigned_integer);
    case Kind::Float:
      return floating;
    default:
      return 0;
  }
}

std::string Scalar::Describe() const {
  switch (kind) {
    case Kind::Boolean:
      return "boolean";
    case Kind::String:
      return "string";
    case Kind::Integer:
      return "number " + std::to_string(integer);
    case Kind::Unsigned:
      return "number " + std::to_string(unsigned_integer);
    case Kind::Float:
      return "number " + encode::FormatJSONDouble(floating);
  }
  return "value";
}

namespace {

// "[json.exception.parse_error.101] parse error at ..." -> "json: parse error at ..."
std::string parseErrorText(std::string_view what) {
  if (auto close = what.find("] ");
      what.starts_with("[json.exception") && close != std::string_view::npos) {
    what.remove_prefix(close + 2);
  }
  return "json: " + std::string(what);
}

// The handler that nlohmann's parser drives. Once decoding has failed it only lets the parser
// finish, so that a syntax error later in the text still wins, as it would with a tree.
class Reader {
 public:
  using Json = nlohmann::json;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Reader(const ValueOps& ops, void* target) : root_{&ops, target} { stack_.reserve(16); }

  bool null() {
    if (!failed_) takeSlot();
    return true;
  }
  bool boolean(bool value) { return scalar({.kind = Scalar::Kind::Boolean, .boolean = value}); }
  bool number_integer(number_integer_t value) {
    return scalar({.kind = Scalar::Kind::Integer, .integer = value});
  }
  bool number_unsigned(number_unsigned_t value) {
    return scalar({.kind = Scalar::Kind::Unsigned, .unsigned_integer = value});
  }
  bool number_float(number_float_t value, const string_t&) {
    return scalar({.kind = Scalar::Kind::Float, .floating = value});
  }
  bool string(string_t& value) { return scalar({.kind = Scalar::Kind::String, .string = &value}); }
  bool binary(binary_t&) { return true; }  // text input has none

  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (failed_) return true;
    Frame& frame = stack_.back();
    frame.pending = frame.ops ? frame.ops->member(frame, name) : Slot{};
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    parse_error_ = parseErrorText(e.what());
    return false;
  }

  const std::optional<std::string>& syntaxError() const { return parse_error_; }
  bool failed() const { return failed_; }
  const DecodeFailure& failure() const { return failure_; }

 private:
  // The slot of the value that starts now.
  Slot takeSlot() {
    if (stack_.empty()) return std::exchange(root_, Slot{});
    Frame& frame = stack_.back();
    if (!frame.ops) return {};
    if (frame.is_array) return frame.ops->element(frame);
    return std::exchange(frame.pending, Slot{});
  }

  // Follows wrappers (std::optional) down to the ops that read the value.
  static Slot unwrap(Slot slot) {
    while (slot.ops && slot.ops->unwrap) {
      slot.target = slot.ops->unwrap(slot.target);
      slot.ops = slot.ops->inner;
    }
    return slot;
  }

  bool scalar(const Scalar& value) {
    if (failed_) return true;
    Slot slot = unwrap(takeSlot());
    if (!slot.ops) return true;
    if (!slot.ops->scalar) {
      mismatch(*slot.ops, value.Describe());
    } else if (!slot.ops->scalar(slot.target, value, failure_)) {
      fail();
    }
    return true;
  }

  bool open(bool is_array) {
    if (failed_) return true;
    if (stack_.size() >= kMaxNestingDepth) {
      failure_.Set("nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
      fail();
      return true;
    }
    Slot slot = unwrap(takeSlot());
    Frame frame{.is_array = is_array};
    if (slot.ops) {
      const ContainerOps* ops = is_array ? slot.ops->array : slot.ops->object;
      if (!ops) {
        mismatch(*slot.ops, is_array ? "array" : "object");
        return true;
      }
      frame.ops = ops;
      frame.target = slot.target;
      ops->begin(frame);
    }
    stack_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    if (failed_) return true;
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.ops && frame.ops->end && !frame.ops->end(frame, failure_)) fail();
    return true;
  }

  void mismatch(const ValueOps& ops, std::string_view got) {
    if (ops.mismatch) {
      ops.mismatch(failure_, got);
    } else {
      failure_.Set("expected " + std::string(ops.expected) + ", got " + std::string(got));
    }
    fail();
  }

  // Adds the path of the containers around the failing value, innermost first.
  void fail() {
    failed_ = true;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->ops && it->ops->step) it->ops->step(*it, failure_);
    }
  }

  Slot root_;
  std::vector<Frame> stack_;
  DecodeFailure failure_;
  bool failed_ = false;
  std::optional<std::string> parse_error_;
};

}  // namespace

Result<void> ReadJSONText(std::string_view text, const ValueOps& ops, void* target,
                          std::string_view root_name) {
  {
    // The fast scanner gives the same events for well-formed text.
    Reader reader(ops, target);
    if (ScanJSON(text, reader) == ScanOutcome::kDone) {
      if (reader.failed()) return Fail(reader.failure().ToError(root_name));
      return Ok();
    }
  }
  // Text that is not well-formed: nlohmann's parser, run again from the start, names the fault
  // and where it is. It finds the same fault, so what the first pass left in target is
  // thrown away with the error.
  Reader reader(ops, target);
  nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  if (reader.syntaxError()) return Fail(*reader.syntaxError());
  if (reader.failed()) return Fail(reader.failure().ToError(root_name));
  return Ok();
}

}  // namespace tarn::api::codec
