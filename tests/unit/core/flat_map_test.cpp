#include "core/flat_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace {

using FlatEntries = std::vector<std::pair<std::string, int>>;

FlatEntries flatEntries(const FlatMap<int>& map) { return {map.begin(), map.end()}; }

// Whatever order keys are set in, the map walks them as std::map does (ascending bytes, so
// upper case before lower case and a longer key after its prefix), and the last value set for a
// key is the one kept.
TEST(FlatMap, WalksKeysInByteOrderAndKeepsTheLastValueOfAKey) {
  const std::vector<FlatEntries> cases = {
      {},
      {{"b", 1}, {"a", 2}, {"c", 3}},
      {{"a", 1}, {"b", 2}, {"a", 3}},
      {{"ab", 1}, {"a", 2}, {"B", 3}, {"", 4}, {"\xc3\xa9", 5}, {"z", 6}},
      {{"x", 1}, {"x", 2}, {"x", 3}},
  };
  for (const auto& sets : cases) {
    FlatMap<int> flat;
    std::map<std::string, int> reference;
    for (const auto& [key, value] : sets) {
      flat.insert_or_assign(key, value);
      reference[key] = value;
    }
    EXPECT_EQ(flatEntries(flat), FlatEntries(reference.begin(), reference.end()));
    EXPECT_EQ(flat.size(), reference.size());
    for (const auto& [key, value] : reference) {
      ASSERT_TRUE(flat.contains(key)) << key;
      EXPECT_EQ(flat.at(key), value) << key;
    }
  }
}

TEST(FlatMap, LookupInsertionAndEquality) {
  FlatMap<int> map{{"b", 1}, {"a", 2}, {"b", 3}};
  EXPECT_EQ(flatEntries(map), (FlatEntries{{"a", 2}, {"b", 3}}))
      << "the list keeps the last of a key";
  EXPECT_EQ(map.find("c"), map.end());
  EXPECT_FALSE(map.contains("A"));
  EXPECT_THROW(map.at("c"), std::out_of_range);

  EXPECT_EQ(map["c"], 0) << "a missing key is inserted with the zero value";
  map["a"] = 7;
  auto [it, inserted] = map.try_emplace("a");
  EXPECT_FALSE(inserted);
  EXPECT_EQ(it->second, 7) << "try_emplace leaves a present key alone";
  EXPECT_EQ(flatEntries(map), (FlatEntries{{"a", 7}, {"b", 3}, {"c", 0}}));

  EXPECT_EQ(map, (FlatMap<int>{{"c", 0}, {"b", 3}, {"a", 7}}));
  EXPECT_NE(map, (FlatMap<int>{{"a", 7}, {"b", 3}}));
  map.clear();
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace tarn
