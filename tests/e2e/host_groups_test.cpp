// Host groups and the --profile selectors ("@<group>", "all") against simulated hosts: keeping
// groups with "auth group", addressing them, the confirmation before a settings change reaches a
// selected set of hosts, and following operations again with "device op wait".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "core/strings.h"
#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTarn;

// Operations finish when the host is next asked unless a --set duration_ms keeps them running.
constexpr const char* kGroupMachine = R"(operations: {duration_ms: 0, running_after_ms: 0}
devices:
  default: false
  add:
    - {id: fan-1, kind: fan, name: Rear fan, state: online, settings: {mode: manual, percent: 45}}
    - {id: disk-sda, kind: disk, state: online}
)";

constexpr const char* kGroupsPath = ".config/tarn/groups.yaml";

std::string maskOpTimes(const std::string& text) {
  static const std::regex kLocalTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  return std::regex_replace(text, kLocalTime, "<time>");
}

// The settings writes a host received.
size_t patches(const SimHost& host) {
  auto seen = host.sim->Requests();
  EXPECT_TRUE(seen) << seen.error().message();
  size_t n = 0;
  if (!seen) return n;
  for (const auto& r : *seen) n += r["method"] == "PATCH" ? 1 : 0;
  return n;
}

// Hosts a, b and c, each a tarn-sim, registered in a scratch home with a the active one.
class HostGroupsTest : public ::testing::Test {
 protected:
  void StartThree(const char* address_a, const char* address_b, const char* address_c) {
    const char* addresses[] = {address_a, address_b, address_c};
    for (int i = 0; i < 3; ++i) {
      auto host = StartHost(addresses[i], kGroupMachine);
      ASSERT_TRUE(host) << host.error().message();
      hosts_[i] = std::move(*host);
      ASSERT_TRUE(hosts_[i].sim->ClearRequests());  // the login
    }
    home_.WriteFile(kConfigPath,
                    ConfigFor({{"a", &hosts_[0]}, {"b", &hosts_[1]}, {"c", &hosts_[2]}}), 0600);
  }
  RunResult Tarn(std::vector<std::string> args, std::string input = "") {
    return RunTarn({.args = std::move(args), .home = home_.Path(), .stdin_text = std::move(input)});
  }

  ScratchDir home_;
  SimHost hosts_[3];
};

// Registered profiles whose hosts are never asked: the group commands only read and write files.
constexpr const char* kOfflineConfig = R"(current: local
profiles:
    lab1:
        host: https://127.0.25.91:9527
    lab2:
        host: https://127.0.25.92:9527
    local:
        host: http://127.0.0.1:9527
    rack:
        host: https://127.0.25.93:9527
)";

TEST_F(HostGroupsTest, SetListAndRemoveGroups) {
  home_.WriteFile(kConfigPath, kOfflineConfig, 0600);
  auto none = Tarn({"auth", "group", "ls"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(none.out, "No host groups. Add one with \"tarn auth group set <name> <alias>...\".\n");

  auto set = Tarn({"auth", "group", "set", "rack2", "lab2", "lab1", "lab2"});
  EXPECT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(set.out, "Group \"rack2\" set: lab2, lab1\n");
  ASSERT_EQ(Tarn({"auth", "group", "set", "edge", "rack"}).exit_code, 0);
  EXPECT_EQ(home_.ReadFile(kGroupsPath),
            "groups:\n    edge:\n        - rack\n    rack2:\n        - lab2\n        - lab1\n");
  struct stat st {};
  ASSERT_EQ(stat(home_.Join(kGroupsPath).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto ls = Tarn({"auth", "group", "ls"});
  EXPECT_EQ(ls.exit_code, 0) << ls.err;
  EXPECT_EQ(ls.out,
            "GROUP  HOSTS  PROFILES\n"
            "edge   1      rack\n"
            "rack2  2      lab2, lab1\n");
  auto json = Tarn({"auth", "group", "ls", "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(R"([{"name": "edge", "profiles": ["rack"]},
                                      {"name": "rack2", "profiles": ["lab2", "lab1"]}])"));
  auto yaml = Tarn({"auth", "group", "ls", "-o", "yaml"});
  EXPECT_EQ(yaml.exit_code, 0) << yaml.err;
  EXPECT_EQ(yaml.out,
            "- name: edge\n  profiles:\n    - rack\n- name: rack2\n  profiles:\n    - lab2\n"
            "    - lab1\n");

  // auth list gains a column once there are groups.
  auto list = Tarn({"auth", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out,
            "   ALIAS  HOST                      DEVICE  GROUPS\n"
            "   lab1   https://127.0.25.91:9527          rack2\n"
            "   lab2   https://127.0.25.92:9527          rack2\n"
            "*  local  http://127.0.0.1:9527             \n"
            "   rack   https://127.0.25.93:9527          edge\n");
  auto list_json = Tarn({"auth", "list", "-o", "json"});
  auto entries = nlohmann::json::parse(list_json.out);
  EXPECT_EQ(entries[0]["groups"], nlohmann::json::parse(R"(["rack2"])"));
  EXPECT_FALSE(entries[2].contains("groups"));

  // Completion offers the groups and "all" after the aliases.
  struct Completion {
    std::vector<std::string> words;
    std::string out;
  } completions[] = {
      {{"--profile", ""}, "lab1\nlab2\nlocal\nrack\n@edge\n@rack2\nall\n:4\n"},
      {{"device", "ls", "--profile", "lab1,@"}, "lab1,@edge\nlab1,@rack2\n:4\n"},
      {{"auth", "group", "rm", ""}, "edge\nrack2\n:4\n"},
      {{"auth", "group", "set", "g", "lab1", "l"}, "lab2\nlocal\n:4\n"},
  };
  for (const auto& c : completions) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = Tarn(args);
    EXPECT_EQ(r.out, c.out) << c.words.back();
  }

  // Replacing and removing.
  ASSERT_EQ(Tarn({"auth", "group", "set", "rack2", "lab1"}).exit_code, 0);
  auto rm = Tarn({"auth", "group", "rm", "edge"});
  EXPECT_EQ(rm.exit_code, 0) << rm.err;
  EXPECT_EQ(rm.out, "Removed group \"edge\"\n");
  EXPECT_EQ(home_.ReadFile(kGroupsPath), "groups:\n    rack2:\n        - lab1\n");
  // The configuration file is never written for a group.
  EXPECT_EQ(home_.ReadFile(kConfigPath), kOfflineConfig);
}

TEST_F(HostGroupsTest, RefusedGroupCommands) {
  home_.WriteFile(kConfigPath, kOfflineConfig, 0600);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"set", "g", "nope"}, "Error: no such profile \"nope\" (see \"tarn auth list\")\n"},
      {{"set", "a,b", "lab1"},
       "Error: invalid group name \"a,b\": a group name cannot contain a comma (--profile "
       "separates its items with commas)\n"},
      {{"set", "@g", "lab1"},
       "Error: invalid group name \"@g\": a group name cannot start with \"@\" (--profile "
       "@<group> adds it)\n"},
      {{"set", " g", "lab1"},
       "Error: invalid group name \" g\": a group name cannot start or end with white space "
       "(--profile trims it from each item)\n"},
      {{"set", "", "lab1"},
       "Error: invalid group name \"\": a group name cannot be empty or blank\n"},
      {{"set", "--", "-g", "lab1"},
       "Error: invalid group name \"-g\": a group name cannot start with \"-\" (it would be read "
       "as an option)\n"},
      {{"rm", "g"}, "Error: no such host group \"g\" (see \"tarn auth group ls\")\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"auth", "group"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Tarn(args);
    EXPECT_EQ(r.exit_code, 1) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(r.out, "");
  }
  auto usage = Tarn({"auth", "group", "set", "g"});
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_TRUE(usage.err.starts_with("Usage:\n  tarn auth group set <name> <alias>... [flags]\n"))
      << usage.err;
  EXPECT_TRUE(usage.err.ends_with("Error: requires at least 2 arg(s), only received 1\n"))
      << usage.err;
  EXPECT_FALSE(home_.Exists(kGroupsPath));
}

// Logging out takes the profile out of its groups; a profile that went missing another way (an
// older tarn, an edited file) is reported where the group is listed and where it is used.
TEST_F(HostGroupsTest, MissingProfilesAreReported) {
  home_.WriteFile(kConfigPath, kOfflineConfig, 0600);
  ASSERT_EQ(Tarn({"auth", "group", "set", "g", "lab1", "lab2"}).exit_code, 0);
  auto out = Tarn({"auth", "logout", "lab1"});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(home_.ReadFile(kGroupsPath), "groups:\n    g:\n        - lab2\n");

  home_.WriteFile(kGroupsPath, "groups:\n    g: [lab2, gone]\n", 0600);
  auto ls = Tarn({"auth", "group", "ls"});
  EXPECT_EQ(ls.exit_code, 0) << ls.err;
  EXPECT_EQ(ls.out,
            "GROUP  HOSTS  PROFILES\n"
            "g      2      lab2, gone (not registered)\n");
  EXPECT_EQ(ls.err,
            "Warning: group \"g\" lists \"gone\", which is not a registered profile; \"--profile "
            "@g\" fails until the group is set again\n");
  auto json = Tarn({"auth", "group", "ls", "-o", "json"});
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(
                R"([{"name": "g", "profiles": ["lab2", "gone"], "missing": ["gone"]}])"));

  // Used, the group fails before any host is asked (lab2's address has no host).
  auto used = Tarn({"device", "ls", "--profile", "@g"});
  EXPECT_EQ(used.exit_code, 1);
  EXPECT_EQ(used.out, "");
  EXPECT_EQ(used.err,
            "Error: host group \"g\" lists \"gone\", which is not a registered profile (see \"tarn "
            "auth group ls\")\n");
  auto unknown = Tarn({"device", "ls", "--profile", "lab2,@nope"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "Error: no such host group \"nope\" (see \"tarn auth group ls\")\n");
}

// Logouts and group changes running at once lose none of each other's changes: both hold the
// configuration lock for their read-change-write of the two files.
TEST_F(HostGroupsTest, GroupsSurviveConcurrentLogouts) {
  std::string config = "current: keep0\nprofiles:\n";
  std::string all;
  for (const char* prefix : {"keep", "gone"}) {
    for (int i = 0; i < 4; ++i) {
      std::string alias = prefix + std::to_string(i);
      config += "    " + alias + ":\n        host: https://127.0.25.9" + std::to_string(i) + "\n";
      all += "        - " + alias + "\n";
    }
  }
  home_.WriteFile(kConfigPath, config, 0600);
  home_.WriteFile(kGroupsPath, "groups:\n    big:\n" + all, 0600);

  std::vector<std::thread> runs;
  std::vector<RunResult> results(8);
  for (int i = 0; i < 4; ++i) {
    runs.emplace_back([&, i] {
      results[i] = Tarn({"auth", "logout", "gone" + std::to_string(i)});
    });
    runs.emplace_back([&, i] {
      results[4 + i] = Tarn({"auth", "group", "set", "g" + std::to_string(i),
                             "keep" + std::to_string(i), "keep" + std::to_string((i + 1) % 4)});
    });
  }
  for (auto& run : runs) run.join();
  for (const auto& r : results) EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(home_.ReadFile(kGroupsPath),
            "groups:\n"
            "    big:\n        - keep0\n        - keep1\n        - keep2\n        - keep3\n"
            "    g0:\n        - keep0\n        - keep1\n"
            "    g1:\n        - keep1\n        - keep2\n"
            "    g2:\n        - keep2\n        - keep3\n"
            "    g3:\n        - keep3\n        - keep0\n");
  auto file = home_.ReadFile(kConfigPath);
  EXPECT_EQ(file.find("gone"), std::string::npos) << file;
}

TEST_F(HostGroupsTest, AGroupOfThreeHosts) {
  StartThree("127.0.25.1", "127.0.25.2", "127.0.25.3");
  ASSERT_EQ(Tarn({"auth", "group", "set", "g", "c", "a", "b"}).exit_code, 0);
  auto listed = Tarn({"device", "ls", "--profile", "c,a,b"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_TRUE(
      listed.out.starts_with("PROFILE  ID        KIND  NAME      STATE   CAPABILITIES\n"
                             "c        fan-1     fan   Rear fan  online  "))
      << listed.out;

  for (const char* selector : {"@g", "c,@g", "@g,a,@g"}) {
    auto grouped = Tarn({"device", "ls", "--profile", selector});
    EXPECT_EQ(grouped.exit_code, 0) << grouped.err;
    EXPECT_EQ(grouped.out, listed.out) << selector;
    EXPECT_EQ(grouped.err, "");
  }
  auto all = Tarn({"device", "ls", "--profile", "all"});
  auto abc = Tarn({"device", "ls", "--profile", "a,b,c"});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.out, abc.out);
  for (const auto& host : hosts_) {
    auto seen = host.sim->Requests();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->size(), 6u);  // one listing per run
  }
}

TEST_F(HostGroupsTest, SettingsChangesToASelectionAreConfirmed) {
  StartThree("127.0.25.4", "127.0.25.5", "127.0.25.6");
  ASSERT_EQ(Tarn({"auth", "group", "set", "g", "b", "c"}).exit_code, 0);
  const std::string prompt =
      "About to patch the settings of device fan-1 on 2 hosts: b, c. Continue? [y/N]: ";
  const std::string aborted =
      "Error: aborted\n--profile chose these hosts through a selector; add --yes to go ahead "
      "without this question\n";
  const std::vector<std::string> patch{"device", "settings",   "patch",     "fan-1",
                                       "--set",  "percent=50", "--profile", "@g"};

  // No terminal and no answer: nothing is sent.
  auto unanswered = Tarn(patch);
  EXPECT_EQ(unanswered.exit_code, 1);
  EXPECT_EQ(unanswered.out, "");
  EXPECT_EQ(unanswered.err, prompt + aborted);
  auto refused = Tarn(patch, "n\n");
  EXPECT_EQ(refused.err, prompt + aborted);
  EXPECT_EQ(patches(hosts_[1]) + patches(hosts_[2]), 0u);

  // On a terminal, answered once the question shows.
  RunOptions typed{.args = patch,
                   .home = home_.Path(),
                   .terminal_in = true,
                   .typed = {{.after = "[y/N]: ", .send = "y\n"}}};
  auto agreed = RunTarn(typed);
  EXPECT_EQ(agreed.exit_code, 0) << agreed.err;
  EXPECT_EQ(agreed.err, prompt);
  EXPECT_TRUE(agreed.out.starts_with("profile: b\n")) << agreed.out;
  EXPECT_EQ(patches(hosts_[1]), 1u);
  EXPECT_EQ(patches(hosts_[2]), 1u);

  // --yes and -y skip the question; "all" asks as a group does.
  auto yes = Tarn(
      {"device", "settings", "patch", "fan-1", "--set", "percent=60", "--profile", "@g", "--yes"});
  EXPECT_EQ(yes.exit_code, 0) << yes.err;
  EXPECT_EQ(yes.err, "");
  auto all =
      Tarn({"device", "settings", "patch", "fan-1", "--set", "percent=60", "--profile", "all"});
  EXPECT_EQ(all.exit_code, 1);
  EXPECT_EQ(all.err,
            "About to patch the settings of device fan-1 on 3 hosts: a, b, c. Continue? [y/N]: " +
                aborted);

  // Plain aliases, however many, are not asked about.
  auto plain =
      Tarn({"device", "settings", "patch", "fan-1", "--set", "percent=70", "--profile", "a,b,c"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(patches(hosts_[0]), 1u);
  EXPECT_EQ(patches(hosts_[1]), 3u);

  // Edit asks before the editor starts; refused, the editor never runs.
  ASSERT_EQ(Tarn({"auth", "group", "set", "one", "c"}).exit_code, 0);
  std::string editor =
      home_.WriteFile("editor", "#!/bin/sh\ntouch " + home_.Join("ran") + "\n", 0755);
  auto edit = RunTarn({.args = {"device", "settings", "edit", "fan-1", "--profile", "@one"},
                       .env = {{"EDITOR", editor}},
                       .home = home_.Path()});
  EXPECT_EQ(edit.exit_code, 1);
  EXPECT_EQ(edit.err,
            "About to edit the settings of device fan-1 on 1 host: c. Continue? [y/N]: " + aborted);
  EXPECT_FALSE(home_.Exists("ran"));
  auto edit_yes =
      RunTarn({.args = {"device", "settings", "edit", "fan-1", "--profile", "@one", "-y"},
               .env = {{"EDITOR", editor}},
               .home = home_.Path()});
  EXPECT_EQ(edit_yes.exit_code, 0) << edit_yes.err;
  EXPECT_EQ(edit_yes.out, "Edit cancelled, no changes made.\n");
  EXPECT_TRUE(home_.Exists("ran"));
}

TEST_F(HostGroupsTest, OpWaitFollowsOperationsStartedEarlier) {
  StartThree("127.0.25.7", "127.0.25.8", "127.0.25.9");
  // op-000001 ends at once; op-000002 runs for a while, on a only.
  ASSERT_EQ(Tarn({"device", "cmd", "disk-sda", "clean", "-y"}).exit_code, 0);
  auto started = Tarn({"device", "cmd", "disk-sda", "clean", "--set", "duration_ms=1500", "-y"});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  ASSERT_TRUE(started.out.starts_with("ID:       op-000002\n")) << started.out;

  auto waited = Tarn({"device", "op", "wait", "op-000002"});
  EXPECT_EQ(waited.exit_code, 0) << waited.err;
  EXPECT_TRUE(maskOpTimes(waited.out)
                  .starts_with("ID:       op-000002\nDevice:   disk-sda\nCommand:  clean\n"
                               "State:    succeeded\n"))
      << waited.out;
  EXPECT_EQ(waited.err, "");

  // Already ended: shown as it is, the same way.
  auto ended = Tarn({"device", "op", "wait", "op-000001"});
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
  auto get = Tarn({"device", "op", "get", "op-000001"});
  EXPECT_EQ(ended.out, get.out);

  // Over a group, each operation is followed on the host that has it.
  ASSERT_EQ(Tarn({"auth", "group", "set", "g", "b", "a", "c"}).exit_code, 0);
  auto grouped = Tarn({"device", "op", "wait", "op-000002", "op-000001", "--profile", "@g"});
  EXPECT_EQ(grouped.exit_code, 0) << grouped.err;
  EXPECT_EQ(grouped.err, "");
  EXPECT_NE(grouped.out.find("ID:       op-000001\n"), std::string::npos) << grouped.out;
  EXPECT_TRUE(grouped.out.starts_with("profile: a\nID:       op-000002\n")) << grouped.out;

  auto unknown = Tarn({"device", "op", "wait", "op-000099", "--profile", "@g"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Error: NOT_FOUND: operation op-000099 not found\n");

  // A time limit ends the wait on an operation still running.
  ASSERT_EQ(
      Tarn({"device", "cmd", "disk-sda", "clean", "--set", "duration_ms=600000", "-y"}).exit_code,
      0);
  auto timed = Tarn({"device", "op", "wait", "op-000003", "--timeout", "1s"});
  EXPECT_EQ(timed.exit_code, 1);
  EXPECT_EQ(timed.err, "Error: context deadline exceeded\n");
}

// An interrupt still ends "cmd --wait" as the signal says, and standard error tells how to
// follow each operation that was still running.
TEST_F(HostGroupsTest, AnInterruptedWaitSaysHowToResume) {
  StartThree("127.0.25.10", "127.0.25.11", "127.0.25.12");
  ASSERT_EQ(Tarn({"auth", "group", "set", "g", "c", "a"}).exit_code, 0);
  // The trace shows the first poll, by which time the wait has begun.
  auto r = RunTarn({.args = {"device", "cmd", "disk-sda", "clean", "--set", "duration_ms=600000",
                             "-y", "--wait", "--debug", "--profile", "@g"},
                    .home = home_.Path(),
                    .signal_after = RunOptions::Signal{"/operations/op-000001", SIGINT}});
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.out, "");
  // The other hosts' polls may still be traced while the hint is written: the trace lines are
  // left out.
  std::string hint;
  for (const auto& line : Split(r.err, '\n')) {
    if (!line.starts_with("debug: ")) hint += std::string(line) + "\n";
  }
  EXPECT_EQ(hint,
            "\nInterrupted; the operations go on running on their hosts. Follow them again with:\n"
            "  tarn device op wait op-000001 --profile c\n"
            "  tarn device op wait op-000001 --profile a\n\n")
      << r.err;

  // Without the interrupt nothing is added.
  auto quick = Tarn({"device", "cmd", "disk-sda", "clean", "-y", "--wait", "--profile", "b"});
  EXPECT_EQ(quick.exit_code, 0) << quick.err;
  EXPECT_EQ(quick.err, "");
}

}  // namespace
}  // namespace tarn::testsupport
