#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::output {

// The body of a table: rows of cells whose text is held end to end in one buffer, so a long
// table costs a few allocations rather than a few per cell. Rows may have different numbers of
// cells.
class Rows {
 public:
  // The rows of a list of cell lists, in order.
  static Rows Of(const std::vector<std::vector<std::string>>& rows);

  // Starts a row; the cells added after it belong to it.
  void StartRow() { row_starts_.push_back(cell_bounds_.size() - 1); }
  // Adds a cell holding text to the last row.
  void Add(std::string_view text) {
    text_.append(text);
    EndCell();
  }
  // A cell written in pieces: Append adds to the cell being written, EndCell ends it (a cell
  // with no pieces is empty).
  void Append(std::string_view piece) { text_.append(piece); }
  void EndCell() { cell_bounds_.push_back(text_.size()); }
  // Adds the cells of row row of other to the last row.
  void AddCellsOf(const Rows& other, size_t row);

  size_t size() const { return row_starts_.size(); }
  bool empty() const { return row_starts_.empty(); }
  size_t Cells(size_t row) const { return rowEnd(row) - row_starts_[row]; }
  std::string_view Cell(size_t row, size_t column) const {
    const size_t* bounds = &cell_bounds_[row_starts_[row] + column];
    return {text_.data() + bounds[0], bounds[1] - bounds[0]};
  }
  // The text of all cells, end to end.
  std::string_view Text() const { return text_; }

  void clear() {
    text_.clear();
    cell_bounds_.resize(1);
    row_starts_.clear();
  }

  friend bool operator==(const Rows&, const Rows&) = default;

 private:
  size_t rowEnd(size_t row) const {
    return row + 1 < row_starts_.size() ? row_starts_[row + 1] : cell_bounds_.size() - 1;
  }

  std::string text_;
  std::vector<size_t> cell_bounds_{0};  // cell i's text is text_[bounds[i], bounds[i + 1])
  std::vector<size_t> row_starts_;      // each row's first cell
};

}  // namespace tarn::output
