/*
 * Builds JSON text one value at a time. open and close push and pop levels, and each level records
 * whether it holds a member yet, so value_start and Key know whether to put a comma before the
 * next member. A value written right after Key follows the colon on the same line. The first
 * failing append is kept in error_. Every later call then does nothing, and Take returns that
 * error instead of the text.
 */
#include "output/json_stream.h"

#include "output/json_writer.h"

namespace tarn::output {

void JSONStream::value_start() {
  // The value of a key follows its colon directly, with no comma or newline.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A top-level value has nothing before it.
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  AppendJSONNewline(out_, indent_, static_cast<int>(levels_.size()));
}

void JSONStream::Key(std::string_view name) {
  if (error_) return;
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  AppendJSONNewline(out_, indent_, static_cast<int>(levels_.size()));
  AppendJSONString(out_, name);
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
}

void JSONStream::open(char bracket) {
  if (error_) return;
  value_start();
  out_.push_back(bracket);
  levels_.push_back({});
}

void JSONStream::close(char bracket) {
  if (error_) return;
  bool empty = levels_.back().empty;
  levels_.pop_back();
  // An empty container stays on its line: "[]", "{}".
  if (!empty) AppendJSONNewline(out_, indent_, static_cast<int>(levels_.size()));
  out_.push_back(bracket);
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
  value_start();
  keep(AppendJSONFloat32(out_, value));
}

void JSONStream::String(std::string_view text) {
  if (error_) return;
  value_start();
  AppendJSONString(out_, text);
}

void JSONStream::Tree(const nlohmann::ordered_json& value) {
  if (error_) return;
  value_start();
  // A whole tree is indented from the current depth, so its members line up with the values around
  // it.
  keep(AppendJSON(out_, value, indent_, static_cast<int>(levels_.size())));
}

Result<std::string> JSONStream::Take() {
  if (error_) return Fail(std::move(*error_));
  return std::move(out_);
}

}  // namespace tarn::output
