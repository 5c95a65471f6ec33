#include "cmd/updatecmd/verify.h"

#include <vector>

#include "core/strings.h"
#include "digest/sha256.h"

namespace tarn::cmd::updatecmd {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::optional<std::string> ExpectedDigest(std::string_view checksums, std::string_view name) {
  for (const std::string& line : Split(checksums, '\n')) {
    auto f = fields(line);
    if (f.size() == 2 && f[1] == name) return std::string(f[0]);
  }
  return std::nullopt;
}

Result<void> verifySHA256(output::Streams& io, std::string_view archive, std::string_view name,
                          std::string_view checksums) {
  std::optional<std::string> expected = ExpectedDigest(checksums, name);
  if (!expected) return Fail(Error::Format("no checksum entry for {}", name));
  auto actual = digest::SHA256Hex(archive);
  if (!actual) return Fail(actual.error());
  if (*actual != *expected) {
    return Fail(Error::Format("sha256 mismatch for {}\n  expected {}\n  actual   {}", name,
                              *expected, *actual));
  }
  *io.out << "sha256 OK\n";
  return Ok();
}

}  // namespace tarn::cmd::updatecmd
