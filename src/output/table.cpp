#include "output/table.h"

#include "core/strings.h"
#include "output/aligner.h"

namespace tarn::output {

void Table(Streams& streams, const std::vector<std::string>& header,
           const std::vector<std::vector<std::string>>& rows) {
  std::string text = Join(header, "\t") + "\n";
  for (const auto& row : rows) {
    text += Join(row, "\t");
    text.push_back('\n');
  }
  *streams.out << AlignColumns(text);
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
