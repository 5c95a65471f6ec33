#pragma once

// A member kept as JSON text instead of being decoded into a typed field, for callers that
// compare or re-send a part of a document as it is:
//
//   struct Envelope { std::string Schema; codec::RawJSON Values; };
//
// Decoding stores the member's compact JSON text (numbers keep their integer or fraction form,
// object members are in ascending byte order); a missing or null member leaves the text empty.
// Encoding writes the text back as JSON, and empty text as null.

#include <string>

#include "api/codec/codec.h"

namespace tarn::api::codec {

struct RawJSON {
  std::string text;
  bool operator==(const RawJSON&) const = default;
};

template <>
struct Codec<RawJSON> {
  // Text that does not parse as JSON is written as null; Decode never produces such text.
  static OrderedJson Encode(const RawJSON& v);
  static bool Decode(const Json& j, RawJSON& out, DecodeFailure& failure);
};

}  // namespace tarn::api::codec
