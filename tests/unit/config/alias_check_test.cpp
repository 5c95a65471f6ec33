/*
 * Checks CheckNewAlias against splitProfileList. Each accepted alias must come back from the
 * --profile list splitter as exactly one unchanged element. Each refused alias must fail with
 * "invalid alias", the quoted alias and a fixed reason.
 */
#include "config/alias_check.h"

#include <gtest/gtest.h>

#include "config/resolve.h"
#include "core/strings.h"

namespace tarn::config {
namespace {

// Every alias a login accepts is one that --profile names as itself; the rest are refused with
// the reason.
TEST(CheckNewAlias, AcceptsWhatProfileListsCanName) {
  // The accepted words include inner spaces and tabs, "@" or "-" past the first character,
  // non-ASCII letters, a lone underscore, and words that look like dates or booleans. Splitting
  // cares only about commas and about white space at the edges.
  for (const char* alias :
       {"nas", "all", "local", "my nas", "a-@b", "2026-12-15", "yes", "Büro", "a\tb", "_", "x-"}) {
    EXPECT_TRUE(CheckNewAlias(alias)) << alias;
    EXPECT_EQ(splitProfileList(alias), std::vector<std::string>{alias}) << alias;
  }
  struct Case {
    std::string alias;
    std::string reason;
  } refused[] = {
      {"p,q", "an alias cannot contain a comma (--profile separates aliases with commas)"},
      {"nas,", "an alias cannot contain a comma (--profile separates aliases with commas)"},
      {"", "an alias cannot be empty or blank"},
      {" \u2003", "an alias cannot be empty or blank"},
      {"\u00a0nas",
       "an alias cannot start or end with white space (--profile trims it from "
       "each alias)"},
      {"nas\n",
       "an alias cannot start or end with white space (--profile trims it from each "
       "alias)"},
      {"-", "an alias cannot start with \"-\" (it would be read as an option)"},
      {"--force", "an alias cannot start with \"-\" (it would be read as an option)"},
      {"@lab", "an alias cannot start with \"@\" (reserved for host groups, @<group>)"},
      {"\xc3", "an alias must be valid UTF-8"},
  };
  // The refusals cover a comma anywhere, an empty or all-white-space alias, white space at either
  // end (non-ASCII spaces too), a leading "-", a leading "@", and bytes that are not valid UTF-8.
  for (const auto& c : refused) {
    auto checked = CheckNewAlias(c.alias);
    ASSERT_FALSE(checked) << c.alias;
    // The expected message quotes the alias through Quote, so it follows whatever escaping that
    // function applies.
    EXPECT_EQ(checked.error().message(), "invalid alias " + Quote(c.alias) + ": " + c.reason);
  }
}

}  // namespace
}  // namespace tarn::config
