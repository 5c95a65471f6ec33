/*
 * Of first counts all cells and bytes so that text_, cell_bounds_ and row_starts_ are each
 * reserved once, then copies every row through StartRow and Add.
 */
#include "output/rows.h"

namespace tarn::output {

Rows Rows::Of(const std::vector<std::vector<std::string>>& rows) {
  Rows out;
  size_t cells = 0, bytes = 0;
  for (const auto& row : rows) {
    cells += row.size();
    for (const auto& cell : row) bytes += cell.size();
  }
  out.text_.reserve(bytes);
  out.cell_bounds_.reserve(cells + 1);
  out.row_starts_.reserve(rows.size());
  for (const auto& row : rows) {
    out.StartRow();
    for (const auto& cell : row) out.Add(cell);
  }
  return out;
}

void Rows::AddCellsOf(const Rows& other, size_t row) {
  // Each cell of the other row is appended here as a new cell of this table's last row.
  for (size_t c = 0; c < other.Cells(row); ++c) Add(other.Cell(row, c));
}

}  // namespace tarn::output
