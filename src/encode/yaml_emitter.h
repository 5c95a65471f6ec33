#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"

namespace tarn::encode {

struct YAMLOptions {
  // Spaces per nesting level of mappings (2 for printed documents, 4 for the config file).
  int indent = 2;
  // true: mapping keys in ascending NaturalLess order; false: in the tree's own order.
  bool sort_keys = true;
  // Texts that are timestamps, as the values of this mapping key, are written as plain scalars
  // instead of being quoted ("": nowhere). For a document whose field under that key is meant
  // as a time (the config file's token_expires_at); keys and all other values, dates among
  // them, keep the usual rule.
  std::string plain_timestamps_under;
};

// Writes a JSON tree as one block-style YAML document without document markers, ending in a
// newline. Texts that a YAML reader would take for another type (booleans including yes/no/
// on/off/y/n in any case, null and ~, numbers in any base, timestamps, the empty text) or that
// cannot be plain scalars are double-quoted; multi-line texts use a literal block where that
// reads back exactly (see encode/yaml_scalar.h). Integers keep their digits; other numbers are
// written as FormatYAMLDouble does. Empty containers are written as [] and {}. Every document
// read back by a YAML 1.1 or 1.2 reader gives the same tree. Fails on text that is not valid
// UTF-8.
Result<std::string> EmitYAML(const nlohmann::ordered_json& tree, const YAMLOptions& options = {});

}  // namespace tarn::encode
