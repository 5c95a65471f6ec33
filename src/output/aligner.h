#pragma once

#include <string>
#include <string_view>

namespace tarn::output {

// Lays out tab-separated text as aligned columns. Lines end at '\n' and are split at tabs into
// cells; the text after a line's last tab is written unchanged. Every cell that a tab ends is
// padded with blanks to the width of the widest cell of its column plus padding, counted over
// the run of consecutive lines that have a tab-ended cell in that column (so a line without a
// tab ends every run). Widths are counted in code points, escape sequences included; cells are
// left-aligned and trailing blanks are kept. Text after the last '\n' is written as a last line
// without a newline.
std::string AlignColumns(std::string_view text, size_t padding = 2);

}  // namespace tarn::output
