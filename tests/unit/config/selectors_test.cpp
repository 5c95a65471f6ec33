/*
 * Tests ExpandProfileList, which turns a --profile text into a list of aliases: @group pieces
 * become the group's members, all becomes every registered alias, and selected reports whether a
 * selector was used. Groups come from a callback rather than a file, so the tests count its calls:
 * it may run at most once, and a list that names no group must not fail on it. registered builds a
 * File whose profiles are only the given aliases, each with the same host.
 */
#include "config/selectors.h"

#include <gtest/gtest.h>

#include "core/strings.h"

namespace tarn::config {
namespace {

File registered(std::initializer_list<const char*> aliases) {
  File file;
  for (const char* alias : aliases) file.Profiles[alias] = Profile{.Host = "https://h"};
  return file;
}

// How --profile lists expand: selectors in place, in a stable order, each alias once, a
// registered alias always itself; failures before any host is asked.
TEST(ExpandProfileList, ExpandsSelectorsInPlace) {
  // stale lists gone, which no case registers, and empty has no members.
  const Groups groups{{"rack1", {"r1b", "r1a"}},
                      {"rack2", {"r2a", "lab1"}},
                      {"empty", {}},
                      {"stale", {"r1a", "gone"}}};
  struct Case {
    const char* name;
    File file;
    std::string list;
    std::vector<std::string> aliases;  // when it expands
    bool selected = false;
    std::string error = "";  // when it fails
  } cases[] = {
      {"plain aliases stay as typed", registered({"lab1", "r1a"}), "r1a, lab1", {"r1a", "lab1"}},
      {"an unknown plain alias is left for resolution",
       registered({"lab1"}),
       "lab1,nope",
       {"lab1", "nope"}},
      {"a group in its own order",
       registered({"lab1", "r1a", "r1b", "r2a"}),
       "@rack1",
       {"r1b", "r1a"},
       true},
      {"mixed, repeats dropped, first place kept",
       registered({"lab1", "r1a", "r1b", "r2a"}),
       "lab1,@rack1,@rack2,r1a,@rack1",
       {"lab1", "r1b", "r1a", "r2a"},
       true},
      {"all in alias order", registered({"b", "a", "c"}), "c,all", {"c", "a", "b"}, true},
      {"all and a group",
       registered({"lab1", "r1a", "r1b", "r2a"}),
       "@rack2,all",
       {"r2a", "lab1", "r1a", "r1b"},
       true},
      {"a profile called all is itself", registered({"all", "x"}), "all", {"all"}},
      {"a profile called like a group is itself",
       registered({"@rack1", "r1a", "r1b"}),
       "@rack1",
       {"@rack1"}},
      {"pieces trimmed, empty ones dropped",
       registered({"r1a", "r1b"}),
       " @rack1 ,, ",
       {"r1b", "r1a"},
       true},
      {"nothing given", registered({"a"}), "", {}},
      {"unknown group",
       registered({"a"}),
       "a,@rack9",
       {},
       true,
       "no such host group \"rack9\" (see \"tarn auth group ls\")"},
      {"a lone @",
       registered({"a"}),
       "@",
       {},
       true,
       "no such host group \"\" (see \"tarn auth group ls\")"},
      {"a group without profiles",
       registered({"a"}),
       "@empty",
       {},
       true,
       "host group \"empty\" lists no profiles (see \"tarn auth group set empty <alias>...\")"},
      {"a group naming a profile no longer registered",
       registered({"r1a"}),
       "@stale",
       {},
       true,
       "host group \"stale\" lists \"gone\", which is not a registered profile (see \"tarn auth "
       "group ls\")"},
      {"all with nothing registered",
       registered({}),
       "all",
       {},
       true,
       "\"all\" stands for no profile: none is registered (see \"tarn auth login\")"},
  };
  // A registered alias wins over its selector reading, so a profile named all or @rack1 is itself
  // and leaves selected false. all expands in sorted alias order (a, b, c) wherever it appears,
  // and a repeated alias keeps its first place.
  for (const auto& c : cases) {
    int reads = 0;
    // The callback is the only source of groups; counting its calls shows the groups are read once
    // even when several pieces name groups.
    auto expanded = ExpandProfileList(c.list, c.file, [&]() -> Result<Groups> {
      ++reads;
      return groups;
    });
    EXPECT_LE(reads, 1) << c.name;
    // Failing cases check only the message; the aliases are not examined.
    if (!c.error.empty()) {
      ASSERT_FALSE(expanded) << c.name;
      EXPECT_EQ(expanded.error().message(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(expanded) << c.name << ": " << expanded.error().message();
    EXPECT_EQ(expanded->aliases, c.aliases) << c.name;
    EXPECT_EQ(expanded->selected, c.selected) << c.name;
  }
}

// The groups are read only when a piece names one, so a damaged groups file does not stop plain
// aliases; when one is named, its error is the outcome.
TEST(ExpandProfileList, ReadsGroupsOnlyForAGroup) {
  auto broken = []() -> Result<Groups> { return Fail("parsing groups.yaml: yaml: bad"); };
  // A plain alias and all need no groups, so the broken reader's error does not surface and the
  // result is a, b.
  auto plain = ExpandProfileList("a,all", registered({"a", "b"}), broken);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->aliases, (std::vector<std::string>{"a", "b"}));
  // Naming @g needs the groups, and the reader's error comes back unchanged.
  auto grouped = ExpandProfileList("a,@g", registered({"a", "b"}), broken);
  ASSERT_FALSE(grouped);
  EXPECT_EQ(grouped.error().message(), "parsing groups.yaml: yaml: bad");
}

}  // namespace
}  // namespace tarn::config
