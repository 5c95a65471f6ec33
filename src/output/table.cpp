#include "output/table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/strings.h"
#include "output/aligner.h"

namespace tarn::output {

namespace {

constexpr size_t kPadding = 2;

// Whether text holds a tab or a line break (a byte loop: find_first_of looks each byte up in
// the set with a call).
bool breaksCells(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; });
}

// Whether text may hold a tab, a line break or a byte outside ASCII, eight bytes at a time; false
// means it holds none of them (most cells).
bool mayBeOddCell(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  auto anyZero = [&](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, text.data() + i, 8);
    if ((anyZero(w ^ (kOnes * '\t')) | anyZero(w ^ (kOnes * '\n')) | (w & kHighs)) != 0)
      return true;
  }
  for (; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n' || c >= 0x80) return true;
  }
  return false;
}

// What AlignColumns makes of the table's tab-separated text, for the usual table: every line has
// the header's number of cells and no cell holds a tab or a line break, so each column but the
// last is one run as wide as its widest cell plus the padding. nullopt for any other table.
std::optional<std::string> alignUniform(const std::vector<std::string>& header, const Rows& rows) {
  const size_t columns = header.size();
  if (columns == 0) return std::nullopt;
  const size_t lines = rows.size() + 1;
  std::vector<size_t> widths(columns, 0);
  std::vector<size_t> cell_widths(lines * columns);
  size_t* measured = cell_widths.data();
  // Most tables are plain ASCII: one look at all the rows' text then spares one per cell.
  const bool rows_plain = !mayBeOddCell(rows.Text());
  // Each line's cells, line(c) giving cell c.
  auto measure = [&](const auto& line, bool plain) {
    for (size_t c = 0; c < columns; ++c) {
      std::string_view cell = line(c);
      size_t width = cell.size();  // an ASCII cell is as wide as its bytes
      if (!plain && mayBeOddCell(cell)) {
        if (breaksCells(cell)) return false;
        width = CodePointCount(cell);
      }
      *measured++ = width;
      widths[c] = std::max(widths[c], width);
    }
    return true;
  };
  auto headerCell = [&](size_t c) { return std::string_view(header[c]); };
  if (!measure(headerCell, false)) return std::nullopt;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows.Cells(r) != columns ||
        !measure([&](size_t c) { return rows.Cell(r, c); }, rows_plain)) {
      return std::nullopt;
    }
  }
  size_t line_pad = 1;  // the newline, then the padding of each padded cell at most
  for (size_t c = 0; c + 1 < columns; ++c) line_pad += widths[c] + kPadding;
  size_t bytes = rows.Text().size();
  for (const auto& cell : header) bytes += cell.size();
  std::string out;
  // Written in place: the text is at most the cells' bytes and each line's padding.
  out.resize_and_overwrite(bytes + line_pad * lines, [&](char* start, size_t) {
    char* p = start;
    const size_t* width = cell_widths.data();
    auto write = [&](const auto& line) {
      for (size_t c = 0; c < columns; ++c) {
        std::string_view cell = line(c);
        std::memcpy(p, cell.data(), cell.size());
        p += cell.size();
        if (c + 1 < columns) {
          size_t blanks = widths[c] + kPadding - *width;
          std::memset(p, ' ', blanks);
          p += blanks;
        }
        ++width;
      }
      *p++ = '\n';
    };
    write(headerCell);
    for (size_t r = 0; r < rows.size(); ++r) write([&](size_t c) { return rows.Cell(r, c); });
    return static_cast<size_t>(p - start);
  });
  return out;
}

}  // namespace

void Table(Streams& streams, const std::vector<std::string>& header, const Rows& rows) {
  if (auto aligned = alignUniform(header, rows)) {
    *streams.out << *aligned;
  } else {
    std::string text = Join(header, "\t") + "\n";
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows.Cells(r); ++c) {
        if (c > 0) text.push_back('\t');
        text += rows.Cell(r, c);
      }
      text.push_back('\n');
    }
    *streams.out << AlignColumns(text, kPadding);
  }
  streams.out->flush();
}

void Table(Streams& streams, const std::vector<std::string>& header,
           const std::vector<std::vector<std::string>>& rows) {
  Table(streams, header, Rows::Of(rows));
}

namespace {

// What AlignColumns makes of KV's tab-separated text when no key or value holds a tab or a line
// break: in each run of lines between lone lines, "key:" (or, on a continuation line, nothing)
// is padded to the run's widest plus the padding. nullopt for any other block.
std::optional<std::string> alignPairs(const std::vector<Pair>& pairs) {
  size_t bytes = 0;
  for (const auto& [key, value] : pairs) {
    if (breaksCells(key) || breaksCells(value)) return std::nullopt;
    bytes += key.size() + value.size() + 1;
  }
  std::vector<size_t> blanks(pairs.size(), 0);  // after each line's key cell
  for (size_t first = 0; first < pairs.size();) {
    if (pairs[first].first == kLoneLine) {
      ++first;
      continue;
    }
    size_t last = first, run_width = 0;
    for (; last < pairs.size() && pairs[last].first != kLoneLine; ++last) {
      const std::string& key = pairs[last].first;
      blanks[last] = key.empty() ? 0 : CodePointCount(key) + 1;  // the key and its colon
      run_width = std::max(run_width, blanks[last]);
    }
    for (size_t i = first; i < last; ++i) blanks[i] = run_width + kPadding - blanks[i];
    first = last;
  }
  std::string out;
  out.reserve(bytes + pairs.size() * 16);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& [key, value] = pairs[i];
    if (key != kLoneLine) {
      if (!key.empty()) {
        out += key;
        out.push_back(':');
      }
      out.append(blanks[i], ' ');
    }
    out += value;
    out.push_back('\n');
  }
  return out;
}

}  // namespace

void KV(Streams& streams, const std::vector<Pair>& pairs) {
  if (auto aligned = alignPairs(pairs)) {
    *streams.out << *aligned;
    streams.out->flush();
    return;
  }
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
