/*
 * Helpers for per-profile output: a bold "profile:" header with a grey rule between profiles, an
 * error counting failed profiles, and row merging that puts the profile name in front of each body
 * row.
 */
#include "render/render.h"

namespace tarn::render {

namespace {
// Forty U+2500 box-drawing characters, each three bytes in UTF-8.
std::string separator() {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "\u2500";
  return line;
}
}  // namespace

Error FailureSummary(size_t failed, size_t total) {
  return Error::Format("{} of {} profiles failed", failed, total);
}

void profileHeader(output::Streams& streams, bool& first, std::string_view profile) {
  // first is caller-kept state across calls: the rule goes only between profiles, never before the
  // first one.
  if (!first) *streams.out << '\n' << streams.color.Grey(separator()) << '\n';
  first = false;
  *streams.out << streams.color.Bold("profile: " + std::string(profile)) << '\n';
  // Flushed so the header is written out before whatever the caller writes next.
  streams.out->flush();
}

namespace detail {

// Each body row becomes one merged row whose first cell is the profile; an empty body adds no
// rows.
void AddProfileRows(output::Rows& merged, std::string_view profile, const output::Rows& body) {
  for (size_t row = 0; row < body.size(); ++row) {
    merged.StartRow();
    merged.Add(profile);
    merged.AddCellsOf(body, row);
  }
}

void AddProfileRows(output::Rows& merged, std::string_view profile,
                    const std::vector<std::vector<std::string>>& body) {
  for (const auto& row : body) {
    merged.StartRow();
    merged.Add(profile);
    for (const auto& cell : row) merged.Add(cell);
  }
}

}  // namespace detail

}  // namespace tarn::render
