/*
 * Tests CleanPath, PathDir, PathBase and JoinPath as purely lexical operations: they collapse
 * repeated slashes, remove "." and resolve "..". A ".." that climbs above a relative start is
 * kept, and one at the root is dropped.
 */
#include "core/path.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(PathTest, CleanPathIsLexical) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"tarn/", "tarn"},
      {"./tarn//SKILL.md", "tarn/SKILL.md"},
      {"tarn/./a/.", "tarn/a"},
      {"tarn/docs/../SKILL.md", "tarn/SKILL.md"},
      {"tarn/..", "."},
      {"tarn/../../x", "../x"},
      {"../../a/../b", "../../b"},
      {"..", ".."},
      {"/", "/"},
      {"//etc///passwd", "/etc/passwd"},
      {"/../x", "/x"},
      {"/tarn/../..", "/"},
      {"a/..b/c", "a/..b/c"},
  };
  // In "tarn/../../x" the first ".." cancels tarn and the second has nothing left to cancel,
  // giving "../x"; "/../x" becomes "/x" because nothing lies above the root; "..b" is an ordinary
  // name.
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

TEST(PathTest, DirBaseAndJoin) {
  struct Case {
    const char* in;
    const char* dir;
    const char* base;
  } cases[] = {
      {"/home/u/.claude/skills", "/home/u/.claude", "skills"},
      {"/skills", "/", "skills"},
      {"/", "/", "/"},
      {"skills", ".", "skills"},
      {"a/b/", "a/b", "b"},
      {"", ".", "."},
  };
  for (const auto& c : cases) {
    // A trailing slash is dropped before splitting, so "a/b/" has base "b"; an empty path gives
    // "." for both parts.
    EXPECT_EQ(PathDir(c.in), c.dir) << c.in;
    EXPECT_EQ(PathBase(c.in), c.base) << c.in;
  }
  EXPECT_EQ(JoinPath("/home/u/", ".claude/skills"), "/home/u/.claude/skills");
  EXPECT_EQ(JoinPath("/", ".agents/skills"), "/.agents/skills");
  // JoinPath cleans its result, so empty parts and trailing slashes disappear.
  EXPECT_EQ(JoinPath("", "x/"), "x");
  EXPECT_EQ(JoinPath("rel", ""), "rel");
}

}  // namespace
}  // namespace tarn
