#include "output/table.h"

#include <algorithm>
#include <optional>

#include "core/strings.h"
#include "output/aligner.h"

namespace tarn::output {

namespace {

constexpr size_t kPadding = 2;

// What AlignColumns makes of the table's tab-separated text, for the usual table: every line has
// the header's number of cells and no cell holds a tab or a line break, so each column but the
// last is one run as wide as its widest cell plus the padding. nullopt for any other table.
std::optional<std::string> alignUniform(const std::vector<std::string>& header,
                                        const std::vector<std::vector<std::string>>& rows) {
  const size_t columns = header.size();
  if (columns == 0) return std::nullopt;
  std::vector<size_t> widths(columns, 0);
  std::vector<size_t> cell_widths;
  cell_widths.reserve((rows.size() + 1) * columns);
  size_t bytes = 0;
  auto measure = [&](const std::vector<std::string>& line) {
    if (line.size() != columns) return false;
    for (size_t c = 0; c < columns; ++c) {
      if (line[c].find_first_of("\t\n") != std::string::npos) return false;
      size_t width = CodePointCount(line[c]);
      cell_widths.push_back(width);
      widths[c] = std::max(widths[c], width);
      bytes += line[c].size();
    }
    return true;
  };
  if (!measure(header)) return std::nullopt;
  for (const auto& row : rows) {
    if (!measure(row)) return std::nullopt;
  }
  size_t line_pad = columns;  // the newline, then the padding of each padded cell at most
  for (size_t c = 0; c + 1 < columns; ++c) line_pad += widths[c] + kPadding;
  std::string out;
  out.reserve(bytes + line_pad * (rows.size() + 1));
  const size_t* width = cell_widths.data();
  auto write = [&](const std::vector<std::string>& line) {
    for (size_t c = 0; c + 1 < columns; ++c) {
      out += line[c];
      out.append(widths[c] + kPadding - *width++, ' ');
    }
    out += line.back();
    ++width;
    out.push_back('\n');
  };
  write(header);
  for (const auto& row : rows) write(row);
  return out;
}

}  // namespace

void Table(Streams& streams, const std::vector<std::string>& header,
           const std::vector<std::vector<std::string>>& rows) {
  if (auto aligned = alignUniform(header, rows)) {
    *streams.out << *aligned;
  } else {
    std::string text = Join(header, "\t") + "\n";
    for (const auto& row : rows) {
      text += Join(row, "\t");
      text.push_back('\n');
    }
    *streams.out << AlignColumns(text, kPadding);
  }
  streams.out->flush();
}

void KV(Streams& streams, const std::vector<Pair>& pairs) {
  std::string text;
  for (const auto& [key, value] : pairs) {
    if (key.empty()) {
      text += "\t" + value + "\n";
    } else if (key == kLoneLine) {
      text += value + "\n";
    } else {
      text += key + ":\t" + value + "\n";
    }
  }
  *streams.out << AlignColumns(text);
  streams.out->flush();
}

}  // namespace tarn::output
