/*
 * Answers portal requests by mapping the request's path segments onto a file under a root
 * directory and returning its bytes, with a content type chosen from the file name. ServePortal
 * allows only GET and HEAD, resolves the path, and retries without a leading "dl" segment when the
 * root has no dl directory. It then reads the whole file into the reply.
 */
#include "sim/portal.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/strings.h"

namespace tarn::sim {

namespace fs = std::filesystem;

namespace {

Reply textReply(int status, std::string text) {
  Reply r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

// Chosen by suffix only, so "skill.tar.gz" is gzip and any name not listed is octet-stream.
std::string contentTypeOf(const std::string& name) {
  if (HasSuffix(name, ".txt")) return "text/plain; charset=utf-8";
  if (HasSuffix(name, ".gz") || HasSuffix(name, ".tgz")) return "application/gzip";
  if (HasSuffix(name, ".json")) return "application/json";
  return "application/octet-stream";
}

// The file under root for the decoded segments, if it is a regular file inside root.
std::optional<fs::path> resolve(const fs::path& root, const std::vector<std::string>& segments) {
  fs::path p = root;
  for (const auto& s : segments) {
    // Each segment must be a single plain name; "." and "..", slashes and NULs are refused before
    // anything is joined.
    if (s == "." || s == ".." || s.find('/') != std::string::npos ||
        s.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    p /= s;
  }
  std::error_code ec;
  // canonical follows symlinks, so a link inside root that points elsewhere resolves to its target
  // and is caught by the check below. A missing file fails here.
  fs::path real = fs::canonical(p, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  auto rel = real.lexically_relative(real_root);
  // Empty means the file is root itself. A leading ".." means it lies outside root: with root
  // /srv/p and file /etc/x the relative path is ../../etc/x.
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return real;
}

}  // namespace

Reply ServePortal(const std::string& root, const Request& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    return textReply(405, "method not allowed\n");
  }
  auto segments = PathSegments(request.path);
  std::optional<fs::path> file = resolve(root, segments);
  std::error_code ec;
  // For /dl/latest.txt with no root/dl directory, this retries as root/latest.txt. A bare / has no
  // segments and resolves to root, which is not a regular file, so it is 404.
  if (!file && !segments.empty() && segments[0] == "dl" &&
      !fs::is_directory(fs::path(root) / "dl", ec)) {
    file = resolve(root, std::vector<std::string>(segments.begin() + 1, segments.end()));
  }
  if (!file) return textReply(404, "404 page not found\n");
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // A failed read that is not just end of file answers 500 instead of a truncated file.
  if (!in && !in.eof()) return textReply(500, "read error\n");
  Reply r;
  r.content_type = contentTypeOf(file->filename().string());
  r.body = std::move(content).str();
  return r;
}

}  // namespace tarn::sim
