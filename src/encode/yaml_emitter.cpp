/*
 * Turns a JSON tree into block-style YAML by a recursive walk that appends to one output buffer.
 * Non-empty mappings and sequences become indented blocks; everything else is written as a scalar
 * that ends its own line. Quoting and literal-block choices come from the yaml_scalar helpers, and
 * key order from NaturalLess. An error met anywhere on the walk makes run return a failure instead
 * of the document.
 */
#include "encode/yaml_emitter.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "encode/natural_less.h"
#include "encode/yaml_scalar.h"

namespace tarn::encode {

namespace {

using Json = nlohmann::ordered_json;

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t len = DecodeUTF8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

class Emitter {
 public:
  explicit Emitter(const YAMLOptions& options) : options_(options) {}

  Result<std::string> run(const Json& tree) {
    if (isBlock(tree)) {
      node(tree, 0);
    } else {
      // A top-level scalar starts at column 0, but a literal block's lines need at least one space
      // of indentation, so they get indent columns and never fewer than one.
      scalar(tree, static_cast<size_t>(std::max(options_.indent, 1)));
    }
    if (error_) return Fail(*error_);
    return std::move(out_);
  }

 private:
  // Empty containers count as scalars, so they are written inline as {} or [] after the key or
  // dash.
  static bool isBlock(const Json& v) { return (v.is_object() || v.is_array()) && !v.empty(); }

  // Writes a non-empty mapping or sequence whose lines start at column col.
  void node(const Json& v, size_t col) {
    if (v.is_object()) {
      mapping(v, col);
    } else {
      sequence(v, col);
    }
  }

  void mapping(const Json& m, size_t col) {
    std::vector<Json::const_iterator> items;
    for (auto it = m.begin(); it != m.end(); ++it) items.push_back(it);
    if (options_.sort_keys) {
      std::stable_sort(items.begin(), items.end(),
                       [](const auto& a, const auto& b) { return NaturalLess(a.key(), b.key()); });
    }
    // Children of a key start indent columns further in: with indent 4, a key at column 0 has its
    // nested keys and literal-block lines at column 4.
    size_t child = col + static_cast<size_t>(options_.indent);
    for (const auto& it : items) {
      out_.append(col, ' ');
      key(it.key());
      out_.push_back(':');
      if (isBlock(it.value())) {
        out_.push_back('\n');
        node(it.value(), child);
      } else {
        out_.push_back(' ');
        // Only the value directly under a key spelled exactly like the option gets the timestamp
        // exception, and an empty option turns it off.
        bool plain_timestamps =
            !options_.plain_timestamps_under.empty() && it.key() == options_.plain_timestamps_under;
        scalar(it.value(), child, plain_timestamps);
      }
    }
  }

  void sequence(const Json& s, size_t col) {
    for (const auto& item : s) {
      if (isBlock(item)) {
        // The item's first line starts right after "- ": write it two columns in, then put the
        // dash into the first line's indentation.
        size_t start = out_.size();
        node(item, col + 2);
        // With col 2, an item written as "    a: 1" has its spaces at columns 2 and 3 turned into
        // the dash, giving "  - a: 1".
        out_.replace(start + col, 2, "- ");
      } else {
        out_.append(col, ' ');
        out_ += "- ";
        scalar(item, col + 2);
      }
    }
  }

  void key(const std::string& k) {
    if (!validUtf8(k)) {
      fail();
      return;
    }
    // Keys are quoted by the same rule as values but never get the timestamp exception.
    out_ += NeedsQuotes(k) ? DoubleQuoted(k) : k;
  }

  // Writes a scalar or an empty container and ends the line; a literal block's lines are
  // indented to col. With plain_timestamps a text that is a timestamp stays plain.
  void scalar(const Json& v, size_t col, bool plain_timestamps = false) {
    switch (v.type()) {
      case Json::value_t::null:
        out_ += "null";
        break;
      case Json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        break;
      case Json::value_t::number_integer:
        out_ += std::to_string(v.get<int64_t>());
        break;
      case Json::value_t::number_unsigned:
        out_ += std::to_string(v.get<uint64_t>());
        break;
      case Json::value_t::number_float:
        out_ += FormatYAMLDouble(v.get<double>());
        break;
      case Json::value_t::object:
        out_ += "{}";
        break;
      case Json::value_t::array:
        out_ += "[]";
        break;
      case Json::value_t::string:
        text(v.get_ref<const std::string&>(), col, plain_timestamps);
        return;
      case Json::value_t::binary:
      case Json::value_t::discarded:
        // The walk goes on after this, but run returns the error instead of the output.
        error_ = Error("yaml: unsupported value");
        break;
    }
    out_.push_back('\n');
  }

  void text(const std::string& s, size_t col, bool plain_timestamps) {
    if (!validUtf8(s)) {
      fail();
      return;
    }
    std::vector<std::string_view> lines;
    bool keep_newline = false;
    if (LiteralBlockLines(s, lines, keep_newline)) {
      // "|" keeps the one final line feed the text ends with and "|-" strips it; LiteralBlockLines
      // has already refused texts that need more.
      out_ += keep_newline ? "|\n" : "|-\n";
      for (auto line : lines) {
        // Empty lines get no indentation, so the block never carries blanks on them.
        if (!line.empty()) out_.append(col, ' ');
        out_.append(line);
        out_.push_back('\n');
      }
      return;
    }
    out_ += NeedsQuotes(s, plain_timestamps) ? DoubleQuoted(s) : s;
    out_.push_back('\n');
  }

  void fail() {
    if (!error_) error_ = Error("yaml: text is not valid UTF-8");
  }

  YAMLOptions options_;
  std::string out_;
  std::optional<Error> error_;
};

}  // namespace

Result<std::string> EmitYAML(const nlohmann::ordered_json& tree, const YAMLOptions& options) {
  return Emitter(options).run(tree);
}

}  // namespace tarn::encode
