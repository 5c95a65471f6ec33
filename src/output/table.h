#pragma once

#include <string>
#include <utility>
#include <vector>

#include "output/rows.h"
#include "output/streams.h"

namespace tarn::output {

// One line of a key-value block: key and value. An empty key continues the previous key's value
// on a line of its own; the key kLoneLine writes the value alone (a heading or note), which
// also ends the run of aligned lines.
using Pair = std::pair<std::string, std::string>;
inline const std::string kLoneLine(1, '\0');

// Writes the header and then each row as aligned columns to streams.out. The header is written
// even when there are no rows; rows may have different numbers of cells. Write errors are not
// reported.
void Table(Streams& streams, const std::vector<std::string>& header, const Rows& rows);
void Table(Streams& streams, const std::vector<std::string>& header,
           const std::vector<std::vector<std::string>>& rows);

// Writes the pairs as a key-value block ("Key:" column, then the value) to streams.out.
void KV(Streams& streams, const std::vector<Pair>& pairs);

}  // namespace tarn::output
