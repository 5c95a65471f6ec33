#pragma once

// A streaming JSON reader: the text is parsed event by event (ScanJSON in scan.h, with
// nlohmann's SAX parser naming the fault of malformed text) and each value goes straight into
// its place in the target object, with no JSON tree in between. What a
// type accepts is described by a ValueOps table (read_ops.h builds one per type); the reader
// keeps a stack of the containers it is inside, which gives the path of a failure.
//
// Rules it keeps, the same as decoding a parsed tree: a malformed text is a parse error even when
// a value of the wrong type came first (the rest of the text is still checked); null leaves the
// target untouched; unknown members are skipped; nesting is limited (kMaxNestingDepth), because
// the values read here are later walked recursively.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "api/codec/decode_failure.h"
#include "core/error.h"

namespace tarn::api::codec {

// The deepest nesting of arrays and objects accepted from outside (the outermost counts as 1).
inline constexpr size_t kMaxNestingDepth = 512;

// One scalar event of the text. string points into the parser's buffer: copy or move from it.
struct Scalar {
  enum class Kind { Boolean, Integer, Unsigned, Float, String };
  Kind kind;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double floating = 0;
  std::string* string = nullptr;

  bool IsNumber() const { return kind != Kind::Boolean && kind != Kind::String; }
  double AsDouble() const;
  // "number 5", "string", "boolean": how the value is named in decoding errors.
  std::string Describe() const;
};

struct ValueOps;
struct Frame;

// Where the next value goes: a target object and how to read into it. No ops: skip the value.
struct Slot {
  const ValueOps* ops = nullptr;
  void* target = nullptr;
};

// How a type reads an object or an array.
struct ContainerOps {
  // Called at "{" or "[" with frame.target set; clears or prepares the target.
  void (*begin)(Frame& frame);
  // Objects: the slot of the member named key (key may be moved from).
  Slot (*member)(Frame& frame, std::string& key);
  // Arrays: the slot of the next element.
  Slot (*element)(Frame& frame);
  // Adds this container's step ("[3]", ".name") to a failure's path; nullptr adds none.
  void (*step)(const Frame& frame, DecodeFailure& failure) = nullptr;
  // Called at "}" or "]" once the container is complete; false after filling failure.
  bool (*end)(Frame& frame, DecodeFailure& failure) = nullptr;
};

// How a type reads one JSON value. Null is never passed on: it leaves the target untouched.
struct ValueOps {
  std::string_view expected;  // "string", "integer", ...: named in type mismatches
  // Scalars; nullptr when the type takes none.
  bool (*scalar)(void* target, const Scalar& value, DecodeFailure& failure) = nullptr;
  const ContainerOps* object = nullptr;
  const ContainerOps* array = nullptr;
  // A wrapper (std::optional): makes the inner value present and returns it, read with inner.
  void* (*unwrap)(void* target) = nullptr;
  const ValueOps* inner = nullptr;
  // Words a type mismatch its own way (the open records' "type"); nullptr: "expected X, got Y".
  void (*mismatch)(DecodeFailure& failure, std::string_view got) = nullptr;
};

// A container being read.
struct Frame {
  const ContainerOps* ops = nullptr;  // nullptr: a skipped container
  void* target = nullptr;
  bool is_array = false;
  Slot pending;                          // objects: the slot of the member whose key was just read
  size_t index = 0;                      // arrays: the element being read
  std::string_view name;                 // records: the member being read (empty when skipped)
  const std::string* key = nullptr;      // maps: the key being read
  std::unique_ptr<nlohmann::json> tree;  // types decoded from a tree: the value read so far
};

// Reads text into target through ops. Errors read like those of decoding a tree:
// "json: parse error at line 1, column 11: ...", "json: Device.capabilities[1].name: expected
// string, got number 5"; root_name names the record at the top ("Device"), empty for others.
Result<void> ReadJSONText(std::string_view text, const ValueOps& ops, void* target,
                          std::string_view root_name);

}  // namespace tarn::api::codec
