/*
 * Handles slash-separated paths purely as text, without touching the file system. CleanPath gives
 * the normal form that the other functions return.
 */
#include "core/path.h"

#include <vector>

namespace tarn {

std::string CleanPath(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  size_t climbs = 0;  // leading ".." elements of a relative path, which nothing can cancel
  size_t i = 0;
  // The bound includes size so the element after the last slash is read. A trailing slash yields
  // an empty element, which is skipped.
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(i, end - i);
    i = end + 1;
    if (element.empty() || element == ".") continue;
    // A ".." cancels the last kept name, is dropped at the root, or is kept as another climb in a
    // relative path: "a/../../b" gives "../b".
    if (element == "..") {
      if (kept.size() > climbs) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
        ++climbs;
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out += '/';
    out += kept[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string PathBase(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathDir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so a child of the root gives "/", and cleaning drops trailing slashes:
  // "/a/b/" gives "/a/b".
  return CleanPath(path.substr(0, slash + 1));
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? "" : CleanPath(b);
  if (b.empty()) return CleanPath(a);
  return CleanPath(std::string(a) + "/" + std::string(b));
}

}  // namespace tarn
