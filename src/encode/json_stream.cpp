/*
 * Writes each value straight into out_ as text laid out the way the tree writer lays it out. Every
 * value starts with a separator: a comma if its container already holds a value, then a line break
 * and blanks for levels_.size() + depth_ levels, or nothing right after a key. Most writers size
 * one append for the separator and their text together and fill it through a raw pointer; the
 * others write the separator, then call the writer's append functions. open pushes a level and
 * close pops it. close and Raw offer the waiting text to the sink, and after the first kept error
 * every call returns at once.
 */
#include "encode/json_stream.h"

#include <algorithm>
#include <cmath>

#include "encode/json_writer.h"

namespace tarn::encode {

// Keys, numbers and short strings are most of a document: each is written with one check for
// room instead of one append per piece.
template <typename Write>
void JSONStream::append(size_t most, Write write) {
  // resize_and_overwrite grows the string to at + most without zero-filling, then cuts it back to
  // the length write reports, so write must stay within most bytes.
  size_t at = out_.size();
  out_.resize_and_overwrite(
      at + most, [&](char* data, size_t) { return static_cast<size_t>(write(data + at) - data); });
}

size_t JSONStream::separatorRoom() const {
  // The comma and the line break make 2, plus the blanks: with indent 2, two open levels and
  // depth_ 1 the room is 2 + 3 * 2 = 8.
  return 2 + (indent_ > 0 ? (levels_.size() + depth_) * static_cast<size_t>(indent_) : 0);
}

char* JSONStream::separator(char* p) {
  // A value after its key stays on the key's line with no comma. Clearing the flag gives the next
  // value its separator again.
  if (after_key_) {
    after_key_ = false;
    return p;
  }
  // Outside any container nothing separates values.
  if (levels_.empty()) return p;
  Level& level = levels_.back();
  if (!level.empty) *p++ = ',';
  level.empty = false;
  if (indent_ > 0) {
    *p++ = '\n';
    size_t blanks = (levels_.size() + depth_) * static_cast<size_t>(indent_);
    p = std::fill_n(p, blanks, ' ');
  }
  return p;
}

void JSONStream::valueStart() {
  append(separatorRoom(), [&](char* p) { return separator(p); });
}

void JSONStream::Key(std::string_view name) {
  if (error_) return;
  after_key_ = false;  // a key follows a value or an opening bracket, never another key
  if (IsPlainJSONString(name)) {
    append(separatorRoom() + name.size() + 4, [&](char* p) {
      p = separator(p);
      *p++ = '"';
      p = std::copy(name.begin(), name.end(), p);
      *p++ = '"';
      *p++ = ':';
      if (indent_ > 0) *p++ = ' ';
      return p;
    });
  } else {
    valueStart();
    AppendJSONString(out_, name);
    out_ += indent_ > 0 ? ": " : ":";
  }
  // Set last, so that the value written next gets no separator.
  after_key_ = true;
}

void JSONStream::open(char bracket) {
  if (error_) return;
  append(separatorRoom() + 1, [&](char* p) {
    p = separator(p);
    *p++ = bracket;
    return p;
  });
  levels_.push_back({});
}

void JSONStream::close(char bracket) {
  if (error_) return;
  // Must follow a matching open, since it reads and pops the innermost level.
  bool empty = levels_.back().empty;
  levels_.pop_back();
  // An empty container stays on its line: "[]", "{}".
  size_t blanks =
      empty || indent_ <= 0 ? 0 : (levels_.size() + depth_) * static_cast<size_t>(indent_);
  append(blanks + 2, [&](char* p) {
    if (!empty && indent_ > 0) {
      *p++ = '\n';
      p = std::fill_n(p, blanks, ' ');
    }
    *p++ = bracket;
    return p;
  });
  spillChunk();
}

void JSONStream::keep(Result<void> written) {
  if (!written) error_ = std::move(written.error());
}

void JSONStream::Null() {
  if (error_) return;
  valueStart();
  out_ += "null";
}

void JSONStream::Bool(bool value) {
  if (error_) return;
  valueStart();
  out_ += value ? "true" : "false";
}

void JSONStream::Int(int64_t value) {
  if (error_) return;
  valueStart();
  AppendJSONInt(out_, value);
}

void JSONStream::Double(double value) {
  if (error_) return;
  valueStart();
  keep(AppendJSONDouble(out_, value));
}

void JSONStream::Float32(float value) {
  if (error_) return;
  // A non-finite value goes through AppendJSONFloat32 so that keep records its error; a finite one
  // fits in kMaxJSONNumber bytes of one append.
  if (!std::isfinite(value)) {
    valueStart();
    keep(AppendJSONFloat32(out_, value));
    return;
  }
  append(separatorRoom() + kMaxJSONNumber, [&](char* p) {
    p = separator(p);
    return WriteJSONFloat32(p, value);
  });
}

void JSONStream::String(std::string_view text) {
  if (error_) return;
  if (IsPlainJSONString(text)) {
    append(separatorRoom() + text.size() + 2, [&](char* p) {
      p = separator(p);
      *p++ = '"';
      p = std::copy(text.begin(), text.end(), p);
      *p++ = '"';
      return p;
    });
    return;
  }
  valueStart();
  AppendJSONString(out_, text);
}

void JSONStream::Timestamp(const Time& value) {
  if (error_) return;
  append(separatorRoom() + kMaxRFC3339 + 2, [&](char* p) {
    p = separator(p);
    *p++ = '"';
    const int64_t day = RFC3339Day(value);
    // The date text is rebuilt only when none is cached yet (date_size_ 0) or when the day or the
    // offset changed; otherwise the cached bytes are copied.
    if (date_size_ == 0 || day != date_day_ || value.offset_seconds != date_offset_) {
      date_size_ = static_cast<size_t>(WriteRFC3339Date(date_, value) - date_);
      date_day_ = day;
      date_offset_ = value.offset_seconds;
    }
    p = std::copy_n(date_, date_size_, p);
    *p++ = 'T';
    p = WriteRFC3339Clock(p, value);
    *p++ = '"';
    return p;
  });
}

void JSONStream::Tree(const nlohmann::ordered_json& value) {
  if (error_) return;
  valueStart();
  // The depth lets the tree indent its lines after the first for where it stands in this stream.
  keep(AppendJSON(out_, value, indent_, static_cast<int>(levels_.size() + depth_)));
}

void JSONStream::Raw(std::string_view json) {
  if (error_) return;
  append(separatorRoom() + json.size(), [&](char* p) {
    p = separator(p);
    return std::copy(json.begin(), json.end(), p);
  });
  // Spills like close, since raw text can be long.
  spillChunk();
}

Result<std::string> JSONStream::Take() {
  if (error_) return Fail(std::move(*error_));
  return std::move(out_);
}

}  // namespace tarn::encode
