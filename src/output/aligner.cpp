#include "output/aligner.h"

#include <algorithm>
#include <vector>

#include "core/strings.h"

namespace tarn::output {

namespace {

struct Line {
  std::vector<std::string_view> cells;  // the last one is not tab-ended
  std::vector<size_t> widths;           // padded width of each tab-ended cell
  bool newline = true;
};

// Assigns widths to column `column` over lines [begin, end), one run of lines at a time, and
// recurses into the next column within each run: a run of column n+1 never crosses the end of a
// run of column n.
void assign(std::vector<Line>& lines, size_t begin, size_t end, size_t column, size_t padding) {
  for (size_t first = begin; first < end;) {
    auto has_cell = [&](size_t i) { return column + 1 < lines[i].cells.size(); };
    if (!has_cell(first)) {
      ++first;
      continue;
    }
    size_t last = first;
    size_t width = 0;
    for (; last < end && has_cell(last); ++last) {
      width = std::max(width, CodePointCount(lines[last].cells[column]) + padding);
    }
    for (size_t i = first; i < last; ++i) lines[i].widths[column] = width;
    assign(lines, first, last, column + 1, padding);
    first = last;
  }
}

}  // namespace

std::string AlignColumns(std::string_view text, size_t padding) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    Line line;
    line.newline = end != std::string_view::npos;
    std::string_view content = text.substr(start, line.newline ? end - start : end);
    size_t cell_start = 0;
    while (true) {
      size_t tab = content.find('\t', cell_start);
      if (tab == std::string_view::npos) {
        line.cells.push_back(content.substr(cell_start));
        break;
      }
      line.cells.push_back(content.substr(cell_start, tab - cell_start));
      cell_start = tab + 1;
    }
    line.widths.assign(line.cells.size(), 0);
    start = line.newline ? end + 1 : text.size();
    lines.push_back(std::move(line));
  }
  assign(lines, 0, lines.size(), 0, padding);

  std::string out;
  out.reserve(text.size() + lines.size() * 8);
  for (const auto& line : lines) {
    for (size_t c = 0; c + 1 < line.cells.size(); ++c) {
      out.append(line.cells[c]);
      size_t width = CodePointCount(line.cells[c]);
      if (line.widths[c] > width) out.append(line.widths[c] - width, ' ');
    }
    out.append(line.cells.back());
    if (line.newline) out.push_back('\n');
  }
  return out;
}

}  // namespace tarn::output
