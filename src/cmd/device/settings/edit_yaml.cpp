/*
 * Converts edited YAML text into compact JSON text for settingsEditPatch. yamlDocumentToJSON feeds
 * the parser's events for the first document to a JSONBuilder. The builder keeps a stack of open
 * sequences and maps and attaches each finished value to the innermost one, or makes it the root
 * when none is open. It also stores anchored values so that aliases copy them. After the first
 * document, the function checks that no second one follows. Failures are reported in a fixed
 * order: parse errors, then duplicate keys or unknown anchors, then an extra document, then
 * non-string keys, then JSON writing.
 */
#include "cmd/device/settings/edit_yaml.h"

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "core/strings.h"
#include "encode/json_writer.h"
#include "encode/yaml_scalar.h"

namespace tarn::cmd::device {

namespace {

using nlohmann::json;

// Parser marks count lines from zero; adding one gives the line number an editor shows.
std::string lineOf(const YAML::Mark& mark) { return fmt::format("line {}", mark.line + 1); }

// Builds one document's JSON tree from the parser's events, without recursion. The first
// problem is kept: a duplicate key is a decoding problem, a key JSON cannot hold a conversion
// problem (reported only after the document count is checked).
class JSONBuilder : public YAML::EventHandler {
 public:
  std::optional<json> root;
  std::optional<Error> decode_error;
  std::optional<Error> convert_error;

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    complete(json(nullptr), anchor, mark);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) {
      fail(decode_error, Error(lineOf(mark) + ": unknown anchor"));
      // An unknown alias still contributes null, so the enclosing map keeps its key and value
      // pairing.
      complete(json(nullptr), 0, mark);
      return;
    }
    // The anchored value is copied into place. Anchor 0 is passed so the alias defines no anchor
    // of its own.
    complete(it->second, 0, mark);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    // "?" marks a plain scalar; quoted and block scalars ("!") and explicit tags stay text,
    // except for the core tags of other types.
    json scalar = (tag == "?" || tag == "tag:yaml.org,2002:int" ||
                   tag == "tag:yaml.org,2002:float" || tag == "tag:yaml.org,2002:bool")
                      ? encode::PlainScalarValue(value)
                      : json(value);
    // A plain 40 is typed through PlainScalarValue, while a quoted "40" stays the string "40".
    complete(std::move(scalar), anchor, mark);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    frames_.push_back(Frame{json::array(), anchor, mark});
  }
  void OnSequenceEnd() override { finishFrame(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    frames_.push_back(Frame{json::object(), anchor, mark});
  }
  void OnMapEnd() override { finishFrame(); }

 private:
  struct Frame {
    json value;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    bool have_key = false;
    std::string key;
    std::map<std::string, int> key_lines;  // the line of each key, for duplicate reports
  };

  static void fail(std::optional<Error>& slot, Error error) {
    if (!slot) slot = std::move(error);
  }

  void finishFrame() {
    // The frame is moved out before popping, then completed into the frame below it or into root.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    complete(std::move(frame.value), frame.anchor, frame.mark);
  }

  void complete(json value, YAML::anchor_t anchor, const YAML::Mark& mark) {
    // Anchor 0 means none. Recording at completion stores a collection together with all its
    // children.
    if (anchor != 0) anchors_[anchor] = value;
    if (frames_.empty()) {
      root = std::move(value);
      return;
    }
    Frame& top = frames_.back();
    if (top.value.is_array()) {
      top.value.push_back(std::move(value));
      return;
    }
    // Inside a map, completions alternate between key and value, and have_key says which one comes
    // next.
    if (!top.have_key) {
      top.have_key = true;
      if (!value.is_string()) {
        fail(convert_error, Error::Format("{}: mapping key {} is not a string", lineOf(mark),
                                          encode::WriteJSON(value, 0).value_or(value.type_name())));
        // The value that follows is stored under the empty key. The recorded convert_error fails
        // the conversion anyway.
        top.key.clear();
        return;
      }
      top.key = value.get<std::string>();
      auto [it, fresh] = top.key_lines.emplace(top.key, mark.line + 1);
      // The later value overwrites the earlier one in the map, but decode_error records both line
      // numbers.
      if (!fresh) {
        fail(decode_error, Error::Format("{}: mapping key {} already defined at line {}",
                                         lineOf(mark), Quote(top.key), it->second));
      }
      return;
    }
    top.have_key = false;
    top.value[top.key] = std::move(value);
  }

  std::vector<Frame> frames_;
  std::map<YAML::anchor_t, json> anchors_;
};

Error yamlError(const YAML::Exception& e) {
  // yaml-cpp stops at its nesting limit with the words "bad file".
  std::string what = dynamic_cast<const YAML::DeepRecursion*>(&e) ? "nested too deeply" : e.msg;
  // Errors without a position are reported without a line number.
  if (e.mark.is_null()) return Error("yaml: " + what);
  return Error(fmt::format("yaml: line {}: {}", e.mark.line + 1, what));
}

}  // namespace

Result<std::string> yamlDocumentToJSON(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  YAML::Parser parser(in);
  JSONBuilder first;
  try {
    // No document at all, such as empty input, is reported as EOF.
    if (!parser.HandleNextDocument(first)) {
      return Fail(Error::Wrapf(Error("EOF"), "decode edited YAML: {}"));
    }
  } catch (const YAML::Exception& e) {
    return Fail(Error::Wrapf(yamlError(e), "decode edited YAML: {}"));
  }
  // Checked before the second document is read, so a problem inside the first document is reported
  // ahead of an extra document.
  if (first.decode_error) {
    return Fail(Error::Wrapf(std::move(*first.decode_error), "decode edited YAML: {}"));
  }
  try {
    JSONBuilder second;
    if (parser.HandleNextDocument(second)) {
      return Fail("edited settings must contain exactly one YAML document");
    }
  } catch (const YAML::Exception& e) {
    return Fail(Error::Wrapf(yamlError(e), "decode edited YAML: {}"));
  }
  // A non-string key is reported only after the document count is known to be one.
  if (first.convert_error) {
    return Fail(Error::Wrapf(std::move(*first.convert_error), "convert edited YAML to JSON: {}"));
  }
  // A root that was never set is written as null.
  auto text = encode::WriteJSON(first.root.value_or(json(nullptr)), 0);
  if (!text) return Fail(Error::Wrapf(std::move(text.error()), "convert edited YAML to JSON: {}"));
  return text;
}

}  // namespace tarn::cmd::device
