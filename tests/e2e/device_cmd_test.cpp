// tarn device cmd and device op against simulated hosts: the bodies and keys the host
// receives, the confirmation, waiting for operations, cancelling them, several hosts, and the
// option checks made before any request.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Operations finish as soon as the host is next asked (duration 0), so the submission answer
// says "pending" and the first poll sees the end; with a --set duration_ms one stays "running".
constexpr const char* kCommandMachine = R"(operations: {duration_ms: 0, running_after_ms: 0}
devices:
  default: false
  add:
    - {id: bay-0, kind: bay}
    - {id: bay-7, kind: bay, detail: {type: bay, slot: 7, occupied: false, powered: false}}
    - {id: disk-sda, kind: disk, state: online}
)";

// Times come from the simulator's clock; the views' time format is tested on fixed times in
// the unit tests.
std::string maskTimes(const std::string& text) {
  // Matches the local "YYYY-MM-DD HH:MM:SS" times that the Created and Updated lines print, so
  // that maskTimes turns each one into "<time>" and the expected blocks from pairs can compare as
  // exact text.
  static const std::regex kLocalTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  return std::regex_replace(text, kLocalTime, "<time>");
}

// Builds the expected key-value block with labels padded to a ten-character column, times already
// masked, and extra appended after Updated. For example, pairs("op-000001", "bay-0", "power-off",
// "pending") gives six lines ending in "Updated:  <time>\n", and waiting cases add a "Result:" or
// "Error:" line through extra.
std::string pairs(const std::string& id, const std::string& device, const std::string& command,
                  const std::string& state, const std::string& extra = "") {
  return "ID:       " + id + "\nDevice:   " + device + "\nCommand:  " + command +
         "\nState:    " + state + "\nCreated:  <time>\nUpdated:  <time>\n" + extra;
}

// The command submissions the host received, in order.
std::vector<nlohmann::json> submissions(const SimHost& host) {
  // If the request log cannot be fetched, the EXPECT records the failure and an empty list comes
  // back, so later size checks fail instead of dereferencing an error.
  auto seen = host.sim->Requests();
  EXPECT_TRUE(seen) << seen.error().message();
  std::vector<nlohmann::json> out;
  if (!seen) return out;
  for (const auto& r : *seen) {
    // Only POSTs to a path ending in "/commands" count as submissions, so the GET polls of --wait
    // and the DELETE of a cancel never change the count.
    if (r["method"] == "POST" && r["path"].get<std::string>().ends_with("/commands")) {
      out.push_back(r);
    }
  }
  return out;
}

// Counts requests of every method and path, or 0 when the log cannot be read, which would also
// make a zero-request check pass after the EXPECT above has failed.
size_t requestCount(const SimHost& host) {
  auto seen = host.sim->Requests();
  EXPECT_TRUE(seen) << seen.error().message();
  return seen ? seen->size() : 0;
}

// regex_match needs the whole key to match: "tarn-" followed by exactly 32 lowercase hex digits.
const std::regex kKeyShape("tarn-[0-9a-f]{32}");

// Every host this fixture starts runs kCommandMachine. StartOne gives no second address, and its
// tests only use a_.
class DeviceCmdTest : public DeviceHostsTest {
 protected:
  void StartOne(const char* address) { StartHosts(address, nullptr, kCommandMachine); }
  void StartTwo(const char* address_a, const char* address_b) {
    StartHosts(address_a, address_b, kCommandMachine);
  }
  // The input becomes the child's standard input. The default empty string means any confirmation
  // meets end of input, which counts as a refusal.
  RunResult Tarn(std::vector<std::string> args, std::string input = "") {
    return RunTarn({.args = std::move(args), .home = home_.Path(), .stdin_text = std::move(input)});
  }
};

TEST_F(DeviceCmdTest, BodiesAndKeysAsTheHostReceivedThem) {
  StartOne("127.0.0.161");
  // args follow "device cmd". body is the exact raw text the host must receive. out is the masked
  // standard output. An empty err means exit 0, and anything else means exit 1.
  struct Case {
    std::vector<std::string> args;
    const char* body;
    std::string out;
    const char* err;
  };
  // The host numbers accepted operations in order. Cases one to four become op-000001 to
  // op-000004, and the refused self-test takes no number, which is why the JSON run below gets
  // op-000005.
  const Case cases[] = {
      // power-off carries exactly confirm=true; --set entries are ignored.
      {{"bay-0", "power-off", "--set", "force=true", "-y"},
       R"({"confirm":true,"type":"power-off"})",
       pairs("op-000001", "bay-0", "power-off", "pending"),
       ""},
      // --dry-run adds dry_run and needs no confirmation (no input is given here).
      {{"bay-0", "power-off", "--set", "force=true", "--dry-run"},
       R"({"confirm":true,"dry_run":true,"type":"power-off"})",
       pairs("op-000002", "bay-0", "power-off", "pending"),
       ""},
      {{"bay-0", "power-on", "--set", "not an item", "--yes"},
       R"({"type":"power-on"})",
       pairs("op-000003", "bay-0", "power-on", "pending"),
       ""},
      // Literals: text after the first "=", integers, doubles, booleans (1 is true).
      {{"disk-sda", "clean", "-y", "--set", "a=b=c", "--set", "n=500", "--set", "f=0.5", "--set",
        "on=true", "--set", "one=1", "--set", "list=x,y"},
       R"({"a":"b=c","f":0.5,"list":"x,y","n":500,"on":true,"one":true,"type":"clean"})",
       pairs("op-000004", "disk-sda", "clean", "pending"),
       ""},
      // An unadvertised command still reaches the host, which refuses it.
      {{"disk-sda", "self-test", "--set", "test=long", "-y"},
       R"({"test":"long","type":"self-test"})",
       "",
       "Error: CAPABILITY_NOT_SUPPORTED: device disk-sda does not support command "
       "\"self-test\"\n"},
  };
  // A set drops duplicate keys, so a final size equal to the number of cases shows that no two
  // runs shared a key.
  std::set<std::string> keys;
  for (const auto& c : cases) {
    // Clearing the log before each run means submissions sees only this run's POST, and the size
    // check of 1 proves exactly one submission.
    ASSERT_TRUE(a_.sim->ClearRequests());
    std::vector<std::string> args = {"device", "cmd"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Tarn(args);
    EXPECT_EQ(maskTimes(r.out), c.out) << c.body;
    EXPECT_EQ(r.err, c.err) << c.body;
    // A case expects exit 1 exactly when it expects error text.
    EXPECT_EQ(r.exit_code, std::string(c.err).empty() ? 0 : 1) << c.body;
    auto sent = submissions(a_);
    ASSERT_EQ(sent.size(), 1u) << c.body;
    // Comparing the parsed JSON gives a readable difference on a wrong value. The raw comparison
    // on the next line then pins the member order and rules out extra whitespace.
    EXPECT_EQ(nlohmann::json::parse(sent[0]["body"].get<std::string>()),
              nlohmann::json::parse(c.body));
    EXPECT_EQ(sent[0]["body"], c.body) << "members in name order, nothing else";
    EXPECT_EQ(sent[0]["content_type"], "application/json");
    // value() yields "" when the key is absent, and the regex below rejects that.
    std::string key = sent[0].value("idempotency_key", "");
    EXPECT_TRUE(std::regex_match(key, kKeyShape)) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), std::size(cases)) << "a fresh key for every run";

  // This run follows the five cases on the same host, so its id is op-000005.
  auto json = Tarn({"device", "cmd", "bay-0", "power-on", "-y", "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["id"], "op-000005");  // the bare operation
  EXPECT_EQ(doc["state"], "pending");
}

// The prompt always goes to standard error. Only a full line whose trimmed, case-insensitive text
// is y or yes agrees. An empty line, end of input, "y" without its newline, or any other word
// aborts with exit 1 and sends no POST.
TEST_F(DeviceCmdTest, ConfirmationAnswers) {
  StartOne("127.0.0.162");
  const std::string prompt = "About to run \"power-on\" on device bay-0. Continue? [y/N]: ";
  const std::pair<const char*, bool> cases[] = {
      {"y\n", true},     {"yes\n", true}, {"YES\n", true}, {"  Yes \t\n", true},
      {"\n", false},     {"n\n", false},  {"", false},     {"y", false},  // end before the newline
      {"nope\n", false},
  };
  for (const auto& [input, agreed] : cases) {
    ASSERT_TRUE(a_.sim->ClearRequests());
    auto r = Tarn({"device", "cmd", "bay-0", "power-on"}, input);
    EXPECT_EQ(r.exit_code, agreed ? 0 : 1) << '"' << input << '"';
    EXPECT_EQ(r.err, agreed ? prompt : prompt + "Error: aborted\n") << '"' << input << '"';
    // Standard output carries the operation only when the user agreed.
    EXPECT_EQ(r.out.empty(), !agreed) << r.out;
    EXPECT_EQ(submissions(a_).size(), agreed ? 1u : 0u) << '"' << input << '"';
  }

  // Typed on a terminal, once the question shows.
  ASSERT_TRUE(a_.sim->ClearRequests());
  // On a terminal the answer is typed only once "[y/N]: " has appeared, so the prompt must be
  // written before tarn reads the answer.
  auto typed = RunTarn({.args = {"device", "cmd", "bay-0", "power-on"},
                        .home = home_.Path(),
                        .terminal_in = true,
                        .typed = {{.after = "[y/N]: ", .send = "yes\n"}}});
  EXPECT_EQ(typed.exit_code, 0) << typed.err;
  EXPECT_EQ(typed.err, prompt);
  EXPECT_TRUE(typed.out.starts_with("ID:       op-")) << typed.out;
  EXPECT_EQ(submissions(a_).size(), 1u);
}

// With --wait, the command polls until the operation ends. A failed end fails the command, while
// an ended operation is still printed.
TEST_F(DeviceCmdTest, WaitForSuccessAndFailure) {
  StartOne("127.0.0.163");
  auto done = Tarn({"device", "cmd", "bay-0", "power-off", "-y", "--wait"});
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(maskTimes(done.out), pairs("op-000001", "bay-0", "power-off", "succeeded",
                                       "Result:   {\"changed\":true,\"powered\":false}\n"));
  EXPECT_EQ(done.err, "");
  // At least the submission and one poll must be logged, and the last request must be the GET of
  // the operation itself.
  auto seen = a_.sim->Requests();
  ASSERT_TRUE(seen);
  ASSERT_GE(seen->size(), 2u);
  EXPECT_EQ(seen->back()["path"], "/v1/device_management/operations/op-000001");
  EXPECT_EQ(seen->back()["method"], "GET");

  // The empty bay fails: the operation is shown, then the command fails naming it.
  auto failed = Tarn({"device", "cmd", "bay-7", "power-on", "-y", "--wait"});
  // The failure shows twice: the block on standard output carries the host's error, and standard
  // error names the operation.
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(maskTimes(failed.out), pairs("op-000002", "bay-7", "power-on", "failed",
                                         "Error:    BAY_EMPTY: bay-7 holds no disk\n"));
  EXPECT_EQ(failed.err, "Error: operation op-000002 failed\n");

  // Without --wait the state of an accepted operation never fails the command.
  auto quick = Tarn({"device", "cmd", "bay-7", "power-on", "-y"});
  // Without --wait, the empty bay's operation is only submitted, and its later failure is never
  // seen.
  EXPECT_EQ(quick.exit_code, 0) << quick.err;

  // In JSON the result is an object, so it is compared parsed rather than as text.
  auto json = Tarn({"device", "cmd", "bay-0", "power-on", "-y", "--wait", "-o", "json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["state"], "succeeded");
  EXPECT_EQ(doc["result"], nlohmann::json::parse(R"({"changed":true,"powered":true})"));
}

// Each host numbers its own operations, so both blocks show op-000001. One run must still send
// each host a different key.
TEST_F(DeviceCmdTest, TwoHosts) {
  StartTwo("127.0.0.164", "127.0.0.165");
  // One "y" answers the single prompt that covers both hosts.
  auto both = Tarn({"device", "cmd", "bay-0", "power-on", "--profile", "a,b"}, "y\n");
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(both.err,
            "About to run \"power-on\" on device bay-0 on 2 hosts: a, b. Continue? [y/N]: ");
  EXPECT_EQ(maskTimes(both.out),
            "profile: a\n" + pairs("op-000001", "bay-0", "power-on", "pending") + "\nprofile: b\n" +
                pairs("op-000001", "bay-0", "power-on", "pending"));
  auto sent_a = submissions(a_);
  auto sent_b = submissions(b_);
  ASSERT_EQ(sent_a.size(), 1u);
  ASSERT_EQ(sent_b.size(), 1u);
  std::string key_a = sent_a[0]["idempotency_key"], key_b = sent_b[0]["idempotency_key"];
  EXPECT_TRUE(std::regex_match(key_a, kKeyShape)) << key_a;
  EXPECT_TRUE(std::regex_match(key_b, kKeyShape)) << key_b;
  EXPECT_NE(key_a, key_b);

  // b refuses; a's operation is still followed and printed, b is reported after it.
  ASSERT_TRUE(b_.sim->SetDeviceState("bay-0", "offline"));
  // b refuses the submission itself. a's operation is still awaited and printed, and b's error is
  // reported afterwards, followed by a count of the failed profiles.
  auto waited = Tarn({"device", "cmd", "bay-0", "power-off", "-y", "--wait", "--profile", "a,b"});
  EXPECT_EQ(waited.exit_code, 1);
  EXPECT_EQ(maskTimes(waited.out),
            "profile: a\n" + pairs("op-000002", "bay-0", "power-off", "succeeded",
                                   "Result:   {\"changed\":true,\"powered\":false}\n"));
  EXPECT_EQ(waited.err,
            "error: b: DEVICE_UNAVAILABLE: device bay-0 is offline\n"
            "Error: 1 of 2 profiles failed\n");

  // Structured: only the accepted operations, without an error member; failures on stderr.
  auto json = Tarn(
      {"device", "cmd", "bay-7", "power-on", "-y", "--wait", "--profile", "b,a", "-o", "json"});
  EXPECT_EQ(json.exit_code, 1);
  auto doc = nlohmann::ordered_json::parse(json.out);
  ASSERT_EQ(doc.size(), 2u) << json.out;
  EXPECT_EQ(doc[0]["profile"], "b");
  EXPECT_EQ(doc[0]["data"]["state"], "failed");
  EXPECT_EQ(doc[1]["profile"], "a");
  EXPECT_EQ(doc[1]["data"]["id"], "op-000003");
  // An operation that was accepted but then failed stays a plain data entry, and its failure is
  // only on standard error.
  EXPECT_FALSE(doc[0].contains("error"));
  EXPECT_EQ(json.err,
            "error: b: operation op-000002 failed\n"
            "error: a: operation op-000003 failed\n"
            "Error: 2 of 2 profiles failed\n");
}

// A duration_ms of 600000 keeps the clean operation "running" for the whole test. The command
// accepts both "op" and "operation".
TEST_F(DeviceCmdTest, OpGetAndCancel) {
  StartTwo("127.0.0.166", "127.0.0.167");
  auto started = Tarn({"device", "cmd", "disk-sda", "clean", "--set", "duration_ms=600000", "-y"});
  ASSERT_EQ(started.exit_code, 0) << started.err;

  auto get = Tarn({"device", "op", "get", "op-000001"});
  EXPECT_EQ(get.exit_code, 0) << get.err;
  EXPECT_EQ(maskTimes(get.out), pairs("op-000001", "disk-sda", "clean", "running"));

  auto cancel = Tarn({"device", "operation", "cancel", "op-000001"});
  EXPECT_EQ(cancel.exit_code, 0) << cancel.err;
  EXPECT_EQ(maskTimes(cancel.out), pairs("op-000001", "disk-sda", "clean", "canceled"));
  auto seen = a_.sim->Requests();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->back()["method"], "DELETE");
  EXPECT_EQ(seen->back()["path"], "/v1/device_management/operations/op-000001");

  // A second cancel is refused by the host with exit 1 and nothing on standard output.
  auto again = Tarn({"device", "op", "cancel", "op-000001"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "Error: OPERATION_ALREADY_TERMINAL: operation op-000001 already canceled\n");

  // Over two hosts the usual renderers apply: a block per host, and in JSON the failed host
  // with its error.
  auto two = Tarn({"device", "op", "get", "op-000001", "--profile", "a,b"});
  // b never received the operation, so it answers NOT_FOUND and the run fails with 1 of 2.
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_EQ(maskTimes(two.out),
            "profile: a\n" + pairs("op-000001", "disk-sda", "clean", "canceled"));
  EXPECT_EQ(two.err,
            "error: b: NOT_FOUND: operation op-000001 not found\n"
            "Error: 1 of 2 profiles failed\n");
  // In JSON the failed host's error is placed inside the document, so standard error stays empty
  // even though the exit code is still 1.
  auto json = Tarn({"device", "op", "get", "op-000001", "--profile", "a,b", "-o", "json"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_EQ(json.err, "");
  auto doc = nlohmann::ordered_json::parse(json.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["data"]["state"], "canceled");
  EXPECT_EQ(doc[1].dump(), R"({"profile":"b","error":"NOT_FOUND: operation op-000001 not found"})");
}

// The host and token come from the command line, but the config file is unparseable. A run can
// only reach the expected message if the option check comes before the file is loaded and before
// any request.
TEST(DeviceOptionChecksTest, BadOptionsFailBeforeConfigurationAndNetwork) {
  auto host = StartHost("127.0.0.168", kCommandMachine);
  ASSERT_TRUE(host) << host.error().message();
  ScratchDir home;
  // Loading this file would fail with a parse error, so the checks must come first.
  home.WriteFile(kConfigPath, "profiles: [not: a map\n", 0600);
  const std::string url = host->sim->GatewayURL();
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"device", "cmd", "disk-sda", "clean", "--set", "x", "-y"},
       R"(invalid --set "x" (expected key=value))"},
      {{"device", "cmd", "disk-sda", "clean", "--set", "a=1", "--set", "=x", "--dry-run"},
       R"(invalid --set "=x" (expected key=value))"},
      {{"device", "events", "--from", "yesterday"},
       R"(invalid --from "yesterday" (expected RFC3339))"},
      {{"device", "events", "--from", "2026-07-01T00:00:00Z", "--to", "2026-07-01"},
       R"(invalid --to "2026-07-01" (expected RFC3339))"},
  };
  // Clearing the log first lets the final count of 0 cover exactly these runs.
  ASSERT_TRUE(host->sim->ClearRequests());
  for (const auto& c : cases) {
    auto args = c.args;
    args.insert(args.end(), {"--host", url, "--token", host->access_token});
    auto r = RunTarn({.args = args, .home = home.Path()});
    EXPECT_EQ(r.exit_code, 1) << c.error;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("Error: ") + c.error + "\n");
  }
  // No case reached the network, and the next check shows that the config file was neither
  // rewritten nor repaired.
  EXPECT_EQ(requestCount(*host), 0u);
  EXPECT_EQ(home.ReadFile(kConfigPath), "profiles: [not: a map\n");
}

}  // namespace
}  // namespace tarn::testsupport
