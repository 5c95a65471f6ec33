/*
 * Turns a JSON tree, or the text a JSONStream wrote, into the document a run prints, choosing by
 * the streams' format and filter. JSON gets two-space indentation and a trailing newline. YAML is
 * made by writing compact JSON, parsing it back, turning every number into a double and emitting
 * it with sorted keys. A filter receives compact JSON and writes its own results to streams.out.
 * An encoding error is returned to the caller rather than printed.
 */
#include "output/encode.h"

#include "encode/json_writer.h"
#include "encode/yaml_emitter.h"

namespace tarn::output {

namespace {

// Numbers of a decoded document are doubles, whatever digits the JSON text had.
void numbersToDouble(nlohmann::ordered_json& v) {
  // Signed and unsigned integers both become doubles. Floats, strings, booleans and null stay as
  // they are, and arrays and objects are walked child by child.
  if (v.is_number_integer() || v.is_number_unsigned()) {
    v = v.get<double>();
  } else if (v.is_structured()) {
    for (auto& child : v) numbersToDouble(child);
  }
}

// The YAML document of a compact JSON document.
Result<std::string> yamlFromJsonText(std::string_view json) {
  nlohmann::ordered_json tree;
  try {
    // A parse failure becomes an error result instead of an exception leaving the function.
    tree = nlohmann::ordered_json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error(e.what()));
  }
  numbersToDouble(tree);
  return encode::EmitYAML(tree, encode::YAMLOptions{.indent = 2, .sort_keys = true});
}

Result<std::string> yamlFromJson(const Result<std::string>& json) {
  // An error from writing the JSON is passed on unchanged, so nothing is parsed.
  if (!json) return json;
  return yamlFromJsonText(*json);
}

Result<void> print(Streams& streams, const Result<std::string>& text) {
  if (!text) return Fail(text.error());
  // With a filter, the filter writes the output and its error is returned in place of printing the
  // text.
  if (streams.filter) return streams.filter(*text, *streams.out);
  *streams.out << *text;
  streams.out->flush();
  return Ok();
}

}  // namespace

Result<std::string> EncodeJSON(const nlohmann::ordered_json& value) {
  auto text = encode::WriteJSON(value, 2);
  if (!text) return text;
  // WriteJSON with an indent above 0 ends without a newline, so the document gets its newline
  // here.
  text->push_back('\n');
  return text;
}

Result<std::string> EncodeYAML(const nlohmann::ordered_json& value) {
  return yamlFromJson(encode::WriteJSON(value, 0));
}

Result<void> Encode(Streams& streams, const nlohmann::ordered_json& value) {
  // A filter always gets compact JSON, whatever the format.
  if (streams.filter) return print(streams, encode::WriteJSON(value, 0));
  return print(streams, streams.format == "yaml" ? EncodeYAML(value) : EncodeJSON(value));
}

int DocumentIndent(const Streams& streams) {
  return streams.format == "yaml" || streams.filter ? 0 : 2;
}

Result<void> EncodeText(Streams& streams, std::string_view json) {
  if (streams.filter) return streams.filter(json, *streams.out);
  if (streams.format == "yaml") return print(streams, yamlFromJsonText(json));
  *streams.out << json << '\n';
  streams.out->flush();
  return Ok();
}

Result<void> EncodeWith(Streams& streams, const std::function<void(encode::JSONStream&)>& write,
                        size_t expected_size) {
  // YAML and a filter start from compact JSON.
  encode::JSONStream out(DocumentIndent(streams));
  out.Reserve(expected_size);
  write(out);
  auto json = out.Take();
  if (streams.filter) return print(streams, json);
  if (streams.format == "yaml") return print(streams, yamlFromJson(json));
  // Only the JSON path adds the final newline; YAML and the filter take the text as written.
  if (json) json->push_back('\n');
  return print(streams, json);
}

Result<void> EncodeInChunks(Streams& streams,
                            const std::function<void(encode::JSONStream&)>& write) {
  if (streams.filter || streams.format == "yaml") return EncodeWith(streams, write);
  // A few times the output buffer: each chunk goes out in one write.
  constexpr size_t kChunk = 32 * 1024;
  encode::JSONStream out(DocumentIndent(streams));
  // Chunks of about kChunk bytes go to streams.out while write runs, so Take returns only the text
  // not yet written out.
  out.SpillTo(*streams.out, kChunk);
  write(out);
  auto rest = out.Take();
  if (!rest) return Fail(std::move(rest.error()));
  rest->push_back('\n');
  return print(streams, rest);
}

}  // namespace tarn::output
