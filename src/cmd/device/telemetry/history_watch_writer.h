#pragma once

// The printer of the live history table. Rows are written as they come and never re-aligned:
// each column is as wide as its widest cell so far, so a wider value moves the columns after
// it from its own row on, and earlier rows stay as printed.

#include <string>
#include <vector>

#include "output/streams.h"

namespace tarn::cmd::device {

struct historyWatchWriter {
  // Per column (time first, then one per metric), the widest cell seen so far in code points.
  // Widths only grow.
  std::vector<size_t> widths;

  // Widens the columns by the rows' cells (cells beyond the known columns do not widen any),
  // then writes the rows to io.out in one write: cells separated by two blanks, every cell but
  // a row's last padded to its column's width, each row ending with a newline.
  void print(output::Streams& io, const std::vector<std::vector<std::string>>& rows);
};

}  // namespace tarn::cmd::device
