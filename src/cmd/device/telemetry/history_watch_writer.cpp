/*
 * Widens the stored column widths by a batch's cells, then builds the whole batch as one string
 * and writes it to io.out.
 */
#include "cmd/device/telemetry/history_watch_writer.h"

#include "core/strings.h"

namespace tarn::cmd::device {

void historyWatchWriter::print(output::Streams& io,
                               const std::vector<std::vector<std::string>>& rows) {
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], CodePointCount(row[i]));
    }
  }
  std::string text;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += "  ";
      text += row[i];
      // Only cells before a row's last, and within the known columns, are padded: with widths {5,
      // 4}, the row {"a", "bb", "c"} becomes "a      bb    c".
      if (i + 1 < row.size() && i < widths.size()) {
        const size_t count = CodePointCount(row[i]);
        if (widths[i] > count) text.append(widths[i] - count, ' ');
      }
    }
    text += '\n';
  }
  // One write per batch, flushed at once: the feed is read as it grows.
  io.out->write(text.data(), static_cast<std::streamsize>(text.size()));
  io.out->flush();
}

}  // namespace tarn::cmd::device
