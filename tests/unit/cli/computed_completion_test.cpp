// Completion candidates computed when completion runs, with the flags of the line applied.
#include <gtest/gtest.h>

#include "cli/builtin.h"
#include "cli/completion.h"
#include "tests/unit/cli/fake_tree.h"

namespace tarn::cli {
namespace {

std::vector<std::string> completionWords(const Completions& c) {
  std::vector<std::string> out;
  for (const auto& item : c.items) out.push_back(item.word);
  return out;
}

// --names and the arguments of "dev get" complete with names that depend on --host.
std::unique_ptr<Command> tree(testsupport::Seen& seen, std::vector<std::string>& hosts_seen) {
  auto root = testsupport::FakeTree(seen);
  // for_host reads --host from the root's persistent flags at the moment completion calls it and
  // records each read, so a case can check that the flags on the line were applied before the word
  // was completed.
  auto for_host = [&hosts_seen](Command& cmd) {
    std::string host = *cmd.Root().PersistentFlags().GetString("host");
    hosts_seen.push_back(host);
    return std::vector<std::string>{host + "-one", host + "-two", "other"};
  };
  Command* get = root->FindChild("dev")->FindChild("get");
  get->Flags().Lookup("names")->CompleteWithFunc(
      [for_host](Command& cmd, std::string_view) { return for_host(cmd); });
  // Candidates are offered only while no argument has been given yet; any later position gets an
  // empty list.
  get->complete_args = [for_host](Command& cmd, const Args& args, std::string_view) {
    return args.empty() ? for_host(cmd) : std::vector<std::string>{};
  };
  AddDefaultCommands(*root);
  return root;
}

TEST(ComputedCompletionTest, SeesTheFlagsBeforeTheWordAndFiltersByPrefix) {
  struct Case {
    Args words;
    std::vector<std::string> want;
    std::string host_seen;
  } cases[] = {
      {{"--host", "h", "dev", "get", "--names", "h-"}, {"h-one", "h-two"}, "h"},
      {{"dev", "get", "--host=k", "--names", ""}, {"k-one", "k-two", "other"}, "k"},
      {{"dev", "get", "--host", "k", "--names=k-t"}, {"--names=k-two"}, "k"},
      {{"dev", "--host", "m", "get", "m"}, {"m-one", "m-two"}, "m"},
      // Only the first argument completes.
      {{"dev", "get", "x", ""}, {}, ""},
  };
  for (const auto& c : cases) {
    testsupport::Seen seen;
    std::vector<std::string> hosts_seen;
    auto root = tree(seen, hosts_seen);
    // Complete filters the computed list by the typed prefix: h- keeps h-one and h-two and drops
    // other, and --names=k-t comes back with its flag prefix attached.
    Completions got = Complete(*root, c.words);
    EXPECT_EQ(completionWords(got), c.want) << Join(c.words, " ");
    // In the plain tree the words dev get x with an empty word fall back to files; here the args
    // completer keeps file completion off even when it returns nothing.
    EXPECT_TRUE(got.no_file_completion) << Join(c.words, " ");
    // The last case is skipped because, with one argument already present, for_host is never
    // called and hosts_seen stays empty.
    if (!c.host_seen.empty()) {
      EXPECT_EQ(hosts_seen, std::vector<std::string>{c.host_seen}) << Join(c.words, " ");
    }
  }
}

}  // namespace
}  // namespace tarn::cli
