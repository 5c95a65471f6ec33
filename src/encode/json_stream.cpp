#include "encode/json_stream.h"

#include <algorithm>
#include <cmath>

#include "encode/json_writer.h"

namespace tarn::encode {

// Keys, numbers and short strings are most of a document: each is written with one check for
// room instead of one append per piece.
template <typename Write>
void JSONStream::append(size_t most, Write write) {
  size_t at = out_.size();
  out_.resize_and_overwrite(
      at + most, [&](char* data, size_t) { return static_cast<size_t>(write(data + at) - data); });
}

size_t JSONStream::separator_room() const {
  return 2 + (indent_ > 0 ? levels_.size() * static_cast<size_t>(indent_) : 0);
}

char* JSONStream::separator(char* p) {
  if (after_key_) {
    after_key_ = false;
    return p;
  }
  if (levels_.empty()) return p;
  Level& level = levels_.back();
  if (!level.empty) *p++ = ',';
  level.empty = false;
  if (indent_ > 0) {
    *p++ = '\n';
    size_t blanks = levels_.size() * static_cast<size_t>(indent_);
    p = std::fill_n(p, blanks, ' ');
  }
  return p;
}

void JSONStream::value_start() {
  append(separator_room(), [&](char* p) { return separator(p); });
}

void JSONStream::Key(std::string_view name) {
  if (error_) return;
  after_key_ = false;  // a key follows a value or an opening bracket, never another key
  if (IsPlainJSONString(name)) {
    append(separator_room() + name.size() + 4, [&](char* p) {
      p = separator(p);
      *p++ = '"';
      p = std::copy(name.begin(), name.end(), p);
      *p++ = '"';
      *p++ = ':';
      if (indent_ > 0) *p++ = ' ';
      return p;
    });
  } else {
    value_start();
    AppendJSONString(out_, name);
    out_ += indent_ > 0 ? ": " : ":";
  }
  after_key_ = true;
}

void JSONStream::open(char bracket) {
  if (error_) return;
  append(separator_room() + 1, [&](char* p) {
    p = separator(p);
    *p++ = bracket;
    return p;
  });
  levels_.push_back({});
}

void JSONStream::close(char bracket) {
  if (error_) return;
  bool empty = levels_.back().empty;
  levels_.pop_back();
  // An empty container stays on its line: "[]", "{}".
  size_t blanks = empty || indent_ <= 0 ? 0 : levels_.size() * static_cast<size_t>(indent_);
  append(blanks + 2, [&](char* p) {
    if (!empty && indent_ > 0) {
      *p++ = '\n';
      p = std::fill_n(p, blanks, ' ');
    }
    *p++ = bracket;
    return p;
  });
}

void JSONStream::keep(Result<void> written) {
  if (!written) error_ = std::move(written.error());
}

void JSONStream::Null() {
  if (error_) return;
  value_start();
  out_ += "null";
}

void JSONStream::Bool(bool value) {
  if (error_) return;
  value_start();
  out_ += value ? "true" : "false";
}

void JSONStream::Int(int64_t value) {
  if (error_) return;
  value_start();
  AppendJSONInt(out_, value);
}

void JSONStream::Double(double value) {
  if (error_) return;
  value_start();
  keep(AppendJSONDouble(out_, value));
}

void JSONStream::Float32(float value) {
  if (error_) return;
  if (!std::isfinite(value)) {
    value_start();
    keep(AppendJSONFloat32(out_, value));
    return;
  }
  append(separator_room() + kMaxJSONNumber, [&](char* p) {
    p = separator(p);
    return WriteJSONFloat32(p, value);
  });
}

void JSONStream::String(std::string_view text) {
  if (error_) return;
  if (IsPlainJSONString(text)) {
    append(separator_room() + text.size() + 2, [&](char* p) {
      p = separator(p);
      *p++ = '"';
      p = std::copy(text.begin(), text.end(), p);
      *p++ = '"';
      return p;
    });
    return;
  }
  value_start();
  AppendJSONString(out_, text);
}

void JSONStream::Tree(const nlohmann::ordered_json& value) {
  if (error_) return;
  value_start();
  keep(AppendJSON(out_, value, indent_, static_cast<int>(levels_.size())));
}

Result<std::string> JSONStream::Take() {
  if (error_) return Fail(std::move(*error_));
  return std::move(out_);
}

}  // namespace tarn::encode
