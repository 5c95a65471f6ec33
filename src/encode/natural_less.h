#pragma once

#include <string_view>

namespace tarn::encode {

// Key order of sorted mappings: code point order, except that runs of decimal digits compare by
// their numeric value ("fan2" < "fan10"); equal values with different leading zeros compare by
// their text.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace tarn::encode
