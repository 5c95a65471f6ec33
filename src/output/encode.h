#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "encode/json_stream.h"
#include "output/streams.h"

namespace tarn::output {

// Writes a value as a document to streams.out: YAML when the streams' output format is "yaml", JSON
// otherwise. Nothing is written when the value cannot be encoded; the error is returned.
// With a filter on the streams (--jq) the compact JSON goes through it instead, and its error
// (a jq runtime error) is returned.
// The tree's member order is the JSON order; YAML sorts keys (see EncodeYAML).
Result<void> Encode(Streams& streams, const nlohmann::ordered_json& value);

// Encode for a document written value by value: write(out) puts the values into a JSONStream,
// and the text is the same as Encode gives for the tree of those values. expected_size, when
// known, is the room made for the text at once (it grows as needed either way).
Result<void> EncodeWith(Streams& streams, const std::function<void(encode::JSONStream&)>& write,
                        size_t expected_size = 0);

// EncodeWith for a document that cannot fail to be written (no non-finite numbers): as JSON
// with no filter, its text goes to streams.out in chunks as it is written (JSONStream::SpillTo)
// instead of being held whole. YAML and a filter need the whole text and get it as EncodeWith
// gives it.
Result<void> EncodeInChunks(Streams& streams,
                            const std::function<void(encode::JSONStream&)>& write);

// The indent of the JSONStream that EncodeWith writes into: 0 for YAML (read back from the
// compact JSON) and for a --jq filter (which reads it), 2 for JSON.
int DocumentIndent(const Streams& streams);

// Encode for a document already written as JSON text by a JSONStream of DocumentIndent(streams).
Result<void> EncodeText(Streams& streams, std::string_view json);

// The JSON document: two-space indentation, HTML-safe escapes, a trailing newline.
Result<std::string> EncodeJSON(const nlohmann::ordered_json& value);

// The YAML document made from the JSON document: the JSON text is read back into a generic tree
// (every number a double), then written with two-space indentation and keys in NaturalLess
// order, so YAML carries exactly the members and omissions of JSON.
Result<std::string> EncodeYAML(const nlohmann::ordered_json& value);

}  // namespace tarn::output
