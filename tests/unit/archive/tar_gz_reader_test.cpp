/*
 * Tests TarGzReader over archives built in memory. Next moves to the following entry header and
 * returns an optional entry, which is empty at the end of the archive. Read returns up to a limit
 * of the current entry's content, and Next skips whatever part of that content was not read. Input
 * without a gzip header is refused when the reader is made, whether from memory or from a file
 * descriptor, and a cut-off archive shows up as an error at some point while reading. A SHA-256
 * hex helper is checked on two inputs as well.
 */
#include "archive/tar_gz_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "digest/sha256.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tar_gz.h"

namespace tarn::archive {
namespace {

using testsupport::MakeTar;
using testsupport::TarEntry;

// Collects entries until Next reports the end and fails the test on an error; the cap of 100 keeps
// a reader that never ends from looping forever.
std::vector<Entry> allEntries(TarGzReader& reader) {
  std::vector<Entry> out;
  for (int i = 0; i < 100; ++i) {
    auto next = reader.Next();
    EXPECT_TRUE(next) << next.error().message();
    if (!next || !*next) break;
    out.push_back(**next);
  }
  return out;
}

TEST(TarGzReaderTest, ReportsNamesAsStoredAndTheTarTypeFlags) {
  std::string bytes = MakeTar({
      {.name = "./tarn/", .kind = TarEntry::kDir},
      {.name = "tarn//SKILL.md", .content = "# skill\n"},
      {.name = "tarn/hard", .kind = TarEntry::kHardLink, .link = "tarn//SKILL.md"},
      {.name = "tarn/link", .kind = TarEntry::kSymlink, .link = "/etc/passwd"},
      {.name = "tarn/char", .kind = TarEntry::kCharDevice},
      {.name = "tarn/block", .kind = TarEntry::kBlockDevice},
      {.name = "tarn/fifo", .kind = TarEntry::kFifo},
  });
  auto reader = TarGzReader::FromMemory(bytes);
  ASSERT_TRUE(reader) << reader.error().message();
  auto entries = allEntries(**reader);
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : entries) got.emplace_back(e.name, e.type_flag);
  // Names come back byte for byte, with ./ and doubled slashes kept. The numbers are the ASCII
  // codes of the tar typeflag characters, from 48 for '0' (regular file) up to 54 for '6' (FIFO).
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"./tarn/", 53},
                                                           {"tarn//SKILL.md", 48},
                                                           {"tarn/hard", 49},
                                                           {"tarn/link", 50},
                                                           {"tarn/char", 51},
                                                           {"tarn/block", 52},
                                                           {"tarn/fifo", 54}}));
}

TEST(TarGzReaderTest, ReadStopsAtTheLimitAndSaysSo) {
  std::string bytes =
      MakeTar({{.name = "a", .content = "0123456789"}, {.name = "b", .content = "xyz"}});
  auto reader = TarGzReader::FromMemory(bytes);
  ASSERT_TRUE(reader) << reader.error().message();
  ASSERT_TRUE((*reader)->Next());
  // Asking for 4 of the 10 bytes gives 0123 and sets exceeded, because content remained past the
  // limit.
  auto cut = (*reader)->Read(4);
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(cut->bytes, "0123");
  EXPECT_TRUE(cut->exceeded);
  // The rest of a partly read entry is skipped.
  auto next = (*reader)->Next();
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((*next)->name, "b");
  // A limit equal to the entry size (3 for xyz) reads it all without setting exceeded, so exceeded
  // means bytes remain, not that the limit was reached.
  auto exact = (*reader)->Read(3);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->bytes, "xyz");
  EXPECT_FALSE(exact->exceeded);
  auto end = (*reader)->Next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
}

TEST(TarGzReaderTest, RefusesWhatIsNotGzip) {
  std::string plain_tar = MakeTar({{.name = "tarn/SKILL.md", .content = "x"}}, /*gzip=*/false);
  // A plain tar, a zip-like header and an empty input all fail with the same gzip header error.
  for (const std::string& bytes : {plain_tar, std::string("PK\3\4 not a tar"), std::string()}) {
    auto reader = TarGzReader::FromMemory(bytes);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().message(), "gzip: invalid header");
  }
  testsupport::ScratchDir dir;
  std::string path = dir.WriteFile("plain.tar", plain_tar);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The file is closed straight after FromFd returns, so the header must already have been checked
  // inside FromFd.
  auto reader = TarGzReader::FromFd(fileno(f));
  std::fclose(f);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().message(), "gzip: invalid header");
}

// The first error met while reading every entry of the archive in full.
std::optional<std::string> firstError(const std::string& bytes) {
  auto reader = TarGzReader::FromMemory(bytes);
  if (!reader) return reader.error().message();
  for (int i = 0; i < 100; ++i) {
    auto next = (*reader)->Next();
    if (!next) return next.error().message();
    if (!*next) return std::nullopt;
    // Each entry is read in full up to 1 MiB, which forces decompression through the content, so a
    // cut inside the data is noticed and not only one at a header.
    if (auto content = (*reader)->Read(1 << 20); !content) return content.error().message();
  }
  return std::nullopt;
}

TEST(TarGzReaderTest, TruncatedArchiveIsAnError) {
  std::string noise(200000, '\0');
  // The content varies with position, (i * 7919) % 251; for example, byte 1 is 7919 % 251 = 138,
  // so the entry is not a run of one value.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
  std::string bytes = MakeTar({{.name = "tarn/SKILL.md", .content = noise}});
  EXPECT_EQ(firstError(bytes), std::nullopt);
  // Keeping half the archive, or only its first 40 bytes, must each produce some error from the
  // header, the tar layout or the content.
  for (size_t keep : {bytes.size() / 2, size_t{40}}) {
    EXPECT_NE(firstError(bytes.substr(0, keep)), std::nullopt) << keep;
  }
}

TEST(Sha256Test, KnownDigests) {
  // The helper returns a Result that is dereferenced here, and digests are compared as lowercase
  // hex strings.
  EXPECT_EQ(*digest::SHA256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*digest::SHA256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tarn::archive
