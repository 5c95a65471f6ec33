// auth switch, logout and list on a prepared configuration file, and the parts of them that
// look for a TarnOS system on this machine (127.0.0.1:9527).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/file.h"
#include "tests/e2e/auth_fake_host.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Runs the tarn binary against a scratch home directory that holds a prepared config file, then
// checks its exit code, stdout and stderr exactly and reloads the file to see what each command
// left behind. One Fixture owns one home for a whole test, so each later tarn call sees what
// earlier calls saved. Table-driven tests walk switch and logout in a fixed order. They also
// compare argument-count errors with the usage text that the same command prints for --help, and
// match list output as a table and as JSON. The last test probes the loopback port and skips
// itself when the port is busy, then starts a fake host on it.
const char kConfigPath[] = ".config/tarn/config.yaml";

// Three registered hosts, "lab" active.
const char kThreeHosts[] =
    "current: lab\n"
    "profiles:\n"
    "    home:\n"
    "        host: http://10.0.0.1\n"
    "        token: t-home\n"
    "        username: admin\n"
    "        device_name: Home NAS\n"
    "        device_model: TN-4\n"
    "    lab:\n"
    "        host: https://10.0.0.2:8443\n"
    "        insecure: true\n"
    "        device_name: Lab Box\n"
    "    spare:\n"
    "        host: http://10.0.0.3\n";

// Holds one scratch home for the whole test; an empty config string writes no file at all, which
// is how ThisMachine gets a machine with nothing registered.
struct Fixture {
  ScratchDir home;
  explicit Fixture(const std::string& config = kThreeHosts) {
    if (!config.empty()) home.WriteFile(kConfigPath, config, 0600);
  }
  // Each call starts a fresh tarn process on the same home, so a profile change saved by one call
  // is what the next call reads.
  RunResult tarn(std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home.Path()});
  }
  // Reads the file from disk on every call, so assertions see what the last command wrote. A load
  // failure marks the test failed and returns a default File, so the caller's field comparisons
  // still run.
  config::File file() const {
    auto f = config::Load(home.Join(kConfigPath));
    EXPECT_TRUE(f) << f.error().message();
    return f ? *f : config::File{};
  }
};

// Steps depend on their order. Logging out of "home" while it is active empties current, so the
// bare logout after it fails. Logout with an alias still works with nothing active.
TEST(AuthProfilesTest, SwitchAndLogout) {
  Fixture f;
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
    // Read back from the file after every step, failed ones included, so an error that changed the
    // active profile would show.
    std::string current;  // afterwards
  } steps[] = {
      {{"switch", "home"}, 0, "Switched to \"home\" (http://10.0.0.1)\n", "", "home"},
      {{"switch", "nope"},
       1,
       "",
       "Error: no such profile \"nope\" (see \"tarn auth list\")\n",
       "home"},
      {{"logout", "spare"}, 0, "Logged out of \"spare\"\n", "", "home"},
      {{"logout", "spare"}, 1, "", "Error: no such profile \"spare\"\n", "home"},
      {{"logout"},
       0,
       "Logged out of \"home\"\nNo active host. Switch with \"tarn auth switch <alias>\".\n",
       "",
       ""},
      {{"logout"},
       1,
       "",
       "Error: no active host and no alias given (see \"tarn auth list\")\n",
       ""},
      {{"logout", "lab"}, 0, "Logged out of \"lab\"\n", "", ""},
  };
  for (const auto& s : steps) {
    std::vector<std::string> args = s.args;
    // The table leaves "auth" out so the failure label shows only the subcommand and its
    // arguments.
    args.insert(args.begin(), "auth");
    RunResult r = f.tarn(args);
    std::string label = ::testing::PrintToString(s.args);
    EXPECT_EQ(r.exit_code, s.exit_code) << label;
    EXPECT_EQ(r.out, s.out) << label;
    EXPECT_EQ(r.err, s.err) << label;
    EXPECT_EQ(f.file().Current, s.current) << label;
  }
  // home, spare and lab were each logged out once, so no profile is left.
  EXPECT_TRUE(f.file().Profiles.empty());
}

TEST(AuthProfilesTest, ArgumentCountsPrintUsage) {
  Fixture f;
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"auth", "list", "extra"}, "Error: unknown command \"extra\" for \"tarn auth list\"\n"},
      {{"auth", "ls", "extra"}, "Error: unknown command \"extra\" for \"tarn auth list\"\n"},
      {{"auth", "status", "x"}, "Error: unknown command \"x\" for \"tarn auth status\"\n"},
      {{"auth", "switch"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"auth", "logout", "a", "b"}, "Error: accepts at most 1 arg(s), received 2\n"},
  };
  for (const auto& c : cases) {
    // Drops the last argument to get the command whose help is expected: "auth list extra" asks
    // "auth list --help". "auth logout a b" asks "auth logout a --help". Two-word cases such as
    // "auth switch" have nothing extra, so they are kept whole.
    std::vector<std::string> help = c.args;
    help.pop_back();
    if (c.args.size() == 2) help = c.args;
    help.push_back("--help");
    std::string usage = f.tarn(help).out;
    // Only the text from "Usage:" on is expected on stderr, ahead of a blank line and the error.
    usage = usage.substr(usage.find("Usage:"));
    RunResult r = f.tarn(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage + "\n" + c.error) << ::testing::PrintToString(c.args);
  }
  // None of the rejected calls changed the active profile.
  EXPECT_EQ(f.file().Current, "lab");
}

TEST(AuthProfilesTest, ListRegisteredHosts) {
  // A registered "local" means this machine is never probed, whatever runs there.
  std::string config = std::string(kThreeHosts) + "    local:\n        host: http://127.0.0.1\n";
  Fixture f(config);
  RunResult r = f.tarn({"auth", "list"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Rows come sorted by alias, not file order: "local" was appended last yet sits before "spare".
  // The active row is marked "*". Device reads "name (model)", or the name alone, or nothing.
  EXPECT_EQ(r.out,
            "   ALIAS  HOST                   DEVICE\n"
            "   home   http://10.0.0.1        Home NAS (TN-4)\n"
            "*  lab    https://10.0.0.2:8443  Lab Box\n"
            "   local  http://127.0.0.1       \n"
            "   spare  http://10.0.0.3        \n");
  r = f.tarn({"auth", "ls", "-o", "json"});
  // Keys with no value are left out, has_token shows only whether a token is stored, and insecure
  // appears only when set.
  EXPECT_EQ(r.out, R"([
  {
    "alias": "home",
    "active": false,
    "host": "http://10.0.0.1",
    "username": "admin",
    "device_name": "Home NAS",
    "device_model": "TN-4",
    "has_token": true
  },
  {
    "alias": "lab",
    "active": true,
    "host": "https://10.0.0.2:8443",
    "device_name": "Lab Box",
    "has_token": false,
    "insecure": true
  },
  {
    "alias": "local",
    "active": false,
    "host": "http://127.0.0.1",
    "has_token": false
  },
  {
    "alias": "spare",
    "active": false,
    "host": "http://10.0.0.3",
    "has_token": false
  }
]
)");
}

bool SomethingListensLocally() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(9527);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return connected;
}

// First with nothing on 127.0.0.1:9527, then with a TarnOS system there. Needs the port to
// itself; skipped when another program holds it.
TEST(AuthProfilesTest, ThisMachine) {
  if (SomethingListensLocally()) GTEST_SKIP() << "127.0.0.1:9527 is in use";
  // Empty string: no config file exists, so nothing is registered.
  Fixture empty("");
  RunResult r = empty.tarn({"auth", "list"});
  EXPECT_EQ(r.out, "No registered hosts. Add one with \"tarn auth login <address>\".\n");
  EXPECT_EQ(empty.tarn({"auth", "list", "-o", "json"}).out, "[]\n");
  // With no saved "local" profile, switching to it probes this machine, and with nothing listening
  // the probe fails.
  r = empty.tarn({"auth", "switch", "local"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, StartsWith("Checking 127.0.0.1:9527 for a TarnOS device...\nError: this "
                                "machine does not look like a TarnOS device: no response from "
                                "http://127.0.0.1:9527/"));

  auto local = testsupport::FakeHost::Start({.address = "127.0.0.1", .device_name = "Box"});
  // The port was free a moment ago, but another program can bind it before the fake host does,
  // hence a second skip rather than a failure.
  if (!local) GTEST_SKIP() << "127.0.0.1:9527 was taken meanwhile: " << local.error().message();
  r = empty.tarn({"auth", "list"});
  // A host found by probing but not saved is marked "+" and explained in a footnote; it is never
  // shown as active.
  EXPECT_EQ(r.out,
            "   ALIAS  HOST              DEVICE\n"
            "+  local  http://127.0.0.1  Box (TN-4)\n"
            "+ discovered, not saved \u2014 \"tarn auth login 127.0.0.1\" to add it\n");
  EXPECT_EQ(empty.tarn({"auth", "list", "-o", "json"}).out,
            "[\n  {\n    \"alias\": \"local\",\n    \"active\": false,\n    \"host\": "
            "\"http://127.0.0.1\",\n    \"device_name\": \"Box\",\n    \"device_model\": "
            "\"TN-4\",\n    \"has_token\": false,\n    \"discovered\": true\n  }\n]\n");
  r = empty.tarn({"auth", "switch", "local"});
  EXPECT_EQ(r.exit_code, 1);
  // Finding a TarnOS device is still not enough to switch: without saved credentials the command
  // exits 1 and points to login.
  EXPECT_EQ(r.err,
            "Checking 127.0.0.1:9527 for a TarnOS device...\nError: this machine is a TarnOS "
            "device (Box, TN-4) but isn't registered yet \u2014 run \"tarn auth login "
            "127.0.0.1\" to add it with credentials\n");

  // Logging in to this machine takes the alias "local", after which switch and list know it.
  r = empty.tarn({"auth", "login", "127.0.0.1", "--token", "t"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("Logged in as \"local\" (Box, TN-4)\n"));
  // Once saved, switch no longer fails and reports the fake host's gateway URL.
  EXPECT_EQ(empty.tarn({"auth", "switch", "local"}).out,
            "Switched to \"local\" (" + (*local)->GatewayURL() + ")\n");
  r = empty.tarn({"auth", "list"});
  EXPECT_THAT(r.out, HasSubstr("*  local"));
  // The saved row is now the active one, with no "+" marker or footnote.
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("discovered")));
}

}  // namespace
}  // namespace tarn
