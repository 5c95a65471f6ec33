#pragma once

// Reading back the YAML of a settings edit file.

#include <string>
#include <string_view>

#include "core/error.h"

namespace tarn::cmd::device {

// The compact JSON text (object members in byte order) of the single YAML document in bytes.
// Comments are ignored; plain scalars resolve as YAML 1.2 does (null, true/false, integers,
// floating-point numbers, otherwise text) and quoted or block scalars are always text.
// Errors: "decode edited YAML: %w" (also for input without any document, and for a mapping key
// given twice), "edited settings must contain exactly one YAML document", and
// "convert edited YAML to JSON: %w" for what JSON cannot hold (a key that is not text, an
// infinite or not-a-number value).
Result<std::string> yamlDocumentToJSON(std::string_view bytes);

}  // namespace tarn::cmd::device
