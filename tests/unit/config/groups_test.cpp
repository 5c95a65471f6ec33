/*
 * Tests the host-group store kept beside the configuration file: where GroupsPath puts it, how
 * SaveGroups writes it and with which permissions, how LoadGroups reads it back and rejects
 * malformed text, how RemoveFromGroups drops one alias from every group, and which names
 * CheckGroupName accepts. Each fixture test gets a fresh ScratchDir as home, and config_ is the
 * configuration path derived from it by Path. The group functions take that configuration path,
 * not the groups path itself. Saving and then loading must give back an equal Groups value.
 */
#include "config/groups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/file.h"
#include "core/strings.h"
#include "tests/support/scratch_dir.h"

namespace tarn::config {
namespace {

using testsupport::ScratchDir;

class GroupsTest : public ::testing::Test {
 protected:
  ScratchDir home_;
  // Initialized after home_ because members are built in declaration order; swapping the two would
  // read an unconstructed ScratchDir.
  std::string config_ = Path(home_.Path());
};

TEST_F(GroupsTest, GroupsLiveBesideTheConfigurationFileWithItsPermissions) {
  EXPECT_EQ(GroupsPath(config_), home_.Join(".config/tarn/groups.yaml"));
  EXPECT_EQ(GroupsPath(""), "");
  // No groups file exists yet, so loading succeeds with an empty map rather than failing.
  auto none = LoadGroups(config_);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->empty());

  const Groups groups{{"rack2", {"r2b", "r2a"}}, {"lab", {"lab1"}}};
  ASSERT_TRUE(SaveGroups(config_, groups));
  // Groups come out sorted by name (lab before rack2), while each group's aliases keep their given
  // order (r2b before r2a).
  EXPECT_EQ(home_.ReadFile(".config/tarn/groups.yaml"),
            "groups:\n    lab:\n        - lab1\n    rack2:\n        - r2b\n        - r2a\n");
  struct stat st {};
  ASSERT_EQ(stat(GroupsPath(config_).c_str(), &st), 0);
  // The groups file is readable only by its owner (0600), and the directory created for it is
  // 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(home_.Join(".config/tarn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Saving groups must not create the main configuration file as a side effect.
  EXPECT_FALSE(home_.Exists(".config/tarn/config.yaml"));

  auto loaded = LoadGroups(config_);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, groups);
  // GroupsOf returns the names of the groups that list an alias; an alias in no group gives an
  // empty list.
  EXPECT_EQ(GroupsOf(*loaded, "r2a"), std::vector<std::string>{"rack2"});
  EXPECT_TRUE(GroupsOf(*loaded, "x").empty());
}

TEST_F(GroupsTest, RemovingAProfileTakesItOutOfEveryGroupAndKeepsTheGroups) {
  ASSERT_TRUE(SaveGroups(config_, {{"a", {"x", "nas"}}, {"b", {"x"}}, {"c", {"nas"}}}));
  ASSERT_TRUE(RemoveFromGroups(config_, "x"));
  // Group b loses its only alias but is kept as an empty group.
  EXPECT_EQ(*LoadGroups(config_), (Groups{{"a", {"nas"}}, {"b", {}}, {"c", {"nas"}}}));
  // An empty group reads back as empty.
  EXPECT_EQ(home_.ReadFile(".config/tarn/groups.yaml"),
            "groups:\n    a:\n        - nas\n    b: []\n    c:\n        - nas\n");
  // An alias YAML would read as another type is quoted, and reads back as text.
  ASSERT_TRUE(SaveGroups(config_, {{"g", {"yes", "007"}}}));
  EXPECT_EQ(*LoadGroups(config_), (Groups{{"g", {"yes", "007"}}}));
}

TEST_F(GroupsTest, RemovingAProfileInNoGroupWritesNothing) {
  ASSERT_TRUE(RemoveFromGroups(config_, "x"));
  // With no group naming the alias, RemoveFromGroups succeeds without creating the groups file.
  EXPECT_FALSE(home_.Exists(".config/tarn/groups.yaml"));
}

TEST_F(GroupsTest, ReadingIsStrict) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"- a\n", "yaml: the groups must be a mapping"},
      {"groups: [a]\n", "yaml: groups must be a mapping of group names"},
      {"groups:\n  g: x\n", "yaml: group \"g\" must be a list of aliases"},
      {"groups:\n  g: [[x]]\n", "yaml: group \"g\" must be a list of aliases"},
  };
  // Each malformed text must fail, and the message must name the groups file's path before the
  // YAML error so the user knows which file is bad.
  for (const auto& c : cases) {
    home_.WriteFile(".config/tarn/groups.yaml", c.text, 0600);
    auto loaded = LoadGroups(config_);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error().message(), "parsing " + GroupsPath(config_) + ": " + c.error)
        << c.text;
  }
}

// A group's name is one that "--profile @<name>" can name again.
TEST(CheckGroupName, RefusesNamesProfileListsCannotName) {
  // Inner spaces, an inner @ and non-ASCII letters are accepted; the refusals below concern
  // commas, blank names and the first or last character.
  for (const char* name : {"rack2", "all", "my lab", "a@b", "Büro"}) {
    EXPECT_TRUE(CheckGroupName(name)) << name;
  }
  struct Case {
    std::string name;
    std::string reason;
  } refused[] = {
      {"a,b", "a group name cannot contain a comma (--profile separates its items with commas)"},
      {"", "a group name cannot be empty or blank"},
      {"  ", "a group name cannot be empty or blank"},
      {" lab",
       "a group name cannot start or end with white space (--profile trims it from each "
       "item)"},
      {"lab\t",
       "a group name cannot start or end with white space (--profile trims it from each "
       "item)"},
      {"-x", "a group name cannot start with \"-\" (it would be read as an option)"},
      {"@x", "a group name cannot start with \"@\" (--profile @<group> adds it)"},
  };
  for (const auto& c : refused) {
    auto checked = CheckGroupName(c.name);
    ASSERT_FALSE(checked) << c.name;
    // The expected text builds the name with Quote, so its escaping matches whatever Quote
    // produces.
    EXPECT_EQ(checked.error().message(), "invalid group name " + Quote(c.name) + ": " + c.reason);
  }
}

}  // namespace
}  // namespace tarn::config
