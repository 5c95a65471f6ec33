#pragma once

// Number texts that a float32 member writes back unchanged: a text in this form can be copied
// from an answer into a document instead of being read and written again.

#include <cstddef>

namespace tarn::encode {

// The length of the JSON number that starts at p (and ends at or before end) when it is exactly
// the text that WriteJSONFloat32 writes for the float it reads as; 0 when it is not, or when
// that is not certain. Certain are: 0; integers below 2^23, which a float holds exactly; and
// plain decimals from 0.001 with at most six significant digits and no trailing zero, which
// are the shortest text of the float nearest to them (no other text of six digits or fewer
// reads as that float).
size_t CanonicalFloat32Length(const char* p, const char* end);

}  // namespace tarn::encode
