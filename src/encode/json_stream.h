#pragma once

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/rfc3339.h"

namespace tarn::encode {

// Writes a JSON document value by value, with no tree in between, as the same text that
// WriteJSON gives for the tree of those values (same layout, escapes and numbers). Containers
// are opened and closed around their values; inside an object every value follows its Key. The
// first error (a non-finite number) is kept and later values are ignored; Take reports it.
//
//   JSONStream out(2);
//   out.BeginObject();
//   out.Key("name");
//   out.String("fan");
//   out.EndObject();
//   auto text = out.Take();  // "{\n  \"name\": \"fan\"\n}"
class JSONStream {
 public:
  // depth: the nesting depth at which the text will stand inside a larger document written
  // with the same indent (see Raw); its lines after the first are indented for it.
  explicit JSONStream(int indent = 2, int depth = 0)
      : indent_(indent), depth_(static_cast<size_t>(std::max(depth, 0))) {}

  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }
  void Key(std::string_view name);

  void Null();
  void Bool(bool value);
  void Int(int64_t value);
  void Double(double value);
  // A single-precision number, written as the wire model writes float32 members.
  void Float32(float value);
  void String(std::string_view text);
  // A timestamp as the wire model writes it (RFC 3339), with no escaping to check.
  void Timestamp(const Time& value);
  // A value given as a tree.
  void Tree(const nlohmann::ordered_json& value);
  // A value given as the text that a JSONStream of the same indent made at this depth.
  void Raw(std::string_view json);
  // A value given as compact JSON text (no white space between its tokens) whose strings and
  // numbers are already as this stream writes them (strings with nothing to escape, numbers in
  // their shortest form): copied, only laid out as this stream lays out its values.
  void Compact(std::string_view json);

  // Makes room for a document of about that many bytes at once.
  void Reserve(size_t bytes) { out_.reserve(bytes); }

  // From now on the text goes to sink whenever at least chunk bytes of it are waiting (looked
  // at as containers close), so that a long document is never held whole; Take then gives the
  // rest. Only for documents that cannot fail to be written (no non-finite numbers): text that
  // went out before an error stays out.
  void SpillTo(std::ostream& sink, size_t chunk) {
    sink_ = &sink;
    chunk_ = chunk;
    out_.reserve(chunk + chunk / 8);
  }

  // The document (with SpillTo: what has not gone to the sink), or the first error.
  Result<std::string> Take();

 private:
  // Before a value: the separator and line break its container needs.
  void valueStart();
  // Writes valueStart's text at p and returns its end; at most separatorRoom() bytes.
  char* separator(char* p);
  size_t separatorRoom() const;
  // Appends what write(char* p) -> char* end puts at p, at most `most` bytes, with no
  // zero-filling of the room made for it.
  template <typename Write>
  void append(size_t most, Write write);
  void open(char bracket);
  void close(char bracket);
  void keep(Result<void> written);
  // With SpillTo: hands the waiting text to the sink once there is a chunk of it.
  void spillChunk() {
    if (sink_ != nullptr && out_.size() >= chunk_) {
      sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
      out_.clear();
    }
  }

  struct Level {
    bool empty = true;
  };

  int indent_;
  size_t depth_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
  std::optional<Error> error_;
  std::ostream* sink_ = nullptr;
  size_t chunk_ = 0;
  // The date of the last timestamp written (consecutive ones mostly share it).
  int64_t date_day_ = 0;
  int32_t date_offset_ = 0;
  size_t date_size_ = 0;  // 0: none yet
  char date_[kMaxRFC3339] = {};
};

// A value already written as JSON by a JSONStream, with the indent and at the depth of the
// document it is to stand in (JSONStream::Raw puts it there): for long values written as they
// are decoded rather than held.
struct JSONText {
  std::string text;
};

}  // namespace tarn::encode
