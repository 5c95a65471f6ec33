// --jq against simulated hosts: filters over device ls and device get, over the envelope list of
// several profiles, and the usage and runtime errors.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

// Each run gets the fixture's home directory and nothing else, so the cases differ only in their
// arguments.
class JQTest : public DeviceHostsTest {
 protected:
  RunResult Tarn(std::vector<std::string> args) {
    return RunTarn({.args = std::move(args), .home = home_.Path()});
  }
};

// One success case: the arguments and the exact standard output. The loop below also demands exit
// status 0 and an empty standard error.
struct JQCase {
  std::vector<std::string> args;
  std::string out;
};

TEST_F(JQTest, FiltersOneHostsDocuments) {
  StartHosts("127.0.74.1");
  // Strings come out raw and objects compact, one result per line: ".[] | .id" over the two
  // devices prints fan-1 then bay-0, and "empty" prints nothing at all. --jq also works before the
  // subcommand, in the --jq=EXPR form, and beside -o json.
  const JQCase cases[] = {
      {{"device", "ls", "--jq", ".[] | .id"}, "fan-1\nbay-0\n"},
      {{"device", "ls", "--jq", "length"}, "2\n"},
      {{"device", "ls", "--jq", ".[0].kind"}, "fan\n"},
      {{"--jq", "[.[] | select(.state == \"degraded\") | .id]", "device", "ls"}, "[\"bay-0\"]\n"},
      {{"device", "ls", "--jq", "empty"}, ""},
      {{"device", "ls", "-o", "json", "--jq", ".[1] | {id, kind}"},
       "{\"id\":\"bay-0\",\"kind\":\"bay\"}\n"},
      {{"device", "get", "fan-1", "--jq", ".name"}, "Rear fan\n"},
      {{"device", "get", "fan-1", "--jq=.id, .state"}, "fan-1\nonline\n"},
      {{"device", "get", "fan-1", "--jq", "{id, capabilities: [.capabilities[].name]}"},
       "{\"id\":\"fan-1\",\"capabilities\":[\"telemetry\",\"settings\"]}\n"},
  };
  for (const auto& c : cases) {
    auto r = Tarn(c.args);
    // The last argument labels a failure; it is the filter in every case but the one where --jq
    // comes first.
    EXPECT_EQ(r.exit_code, 0) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }
}

// Two profiles turn the document into a list of envelopes, each with a profile name and that
// profile's data.
TEST_F(JQTest, FiltersTheEnvelopeListOfSeveralProfiles) {
  StartHosts("127.0.74.2", "127.0.74.3");
  // The filter joins each envelope's device ids, so a line like "a fan-1,bay-0" shows both the
  // profile and its host's device order.
  auto both = Tarn({"device", "ls", "--profile", "a,b", "--jq",
                    ".[] | \"\\(.profile) \\(.data | map(.id) | join(\",\"))\""});
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(both.out, "a fan-1,bay-0\nb fan-1,bay-0\n");
  EXPECT_EQ(both.err, "");

  // A failed profile is in the document; the filtered output stands alone on standard output
  // and the exit status tells of the failure.
  ASSERT_TRUE(b_.sim->InjectFault(
      {{"route", "GET /v1/device_management/devices/fan-1"}, {"status", 503}, {"count", 1}}));
  // The 503 lasts one request, so only b's fetch fails. Its envelope has an error and no data,
  // which the // alternative turns into "-".
  auto failed = Tarn({"device", "get", "fan-1", "--profile", "a,b", "--jq",
                      ".[] | [.profile, (.data.state // \"-\"), has(\"error\")] | @tsv"});
  // Status 1 reports b's failure even though the filter printed both rows and nothing reached
  // standard error.
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out, "a\tonline\tfalse\nb\t-\ttrue\n");
  EXPECT_EQ(failed.err, "");
}

// Bad filters, formats other than JSON, commands without a JSON document and runtime jq errors all
// exit 1 with one error line.
TEST_F(JQTest, UsageAndRuntimeErrors) {
  StartHosts("127.0.74.4");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"device", "ls", "--jq", ".["},
       "",
       "Error: invalid --jq expression \".[\": syntax error, unexpected $end (Unix shell quoting "
       "issues?) at <top-level>, line 1\n"},
      {{"device", "ls", "--jq", ".[] | nosuch"},
       "",
       "Error: invalid --jq expression \".[] | nosuch\": nosuch/0 is not defined at <top-level>, "
       "line 1\n"},
      {{"device", "ls", "-o", "yaml", "--jq", ".[]"},
       "",
       "Error: --jq filters JSON output and can't be combined with -o yaml\n"},
      {{"device", "ls", "--jq", ".", "--output=table"},
       "",
       "Error: --jq filters JSON output and can't be combined with -o table\n"},
      {{"device", "ls", "--jq", ".[] | .id.foo.bar"},
       "",
       "Error: jq: error: Cannot index string with string \"foo\"\n"},
      {{"device", "ls", "--jq", ".[] | .id, error(\"x\")"}, "fan-1\n", "Error: jq: error: x\n"},
      {{"auth", "switch", "a", "--jq", "."},
       "",
       "Error: tarn auth switch doesn't support --jq (it prints no JSON document)\n"},
      {{"device", "telemetry", "fan-1", "--history", "--watch", "--jq", "."},
       "",
       "Error: --watch doesn't support --jq (it always prints a live table)\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(a_.sim->ClearRequests());
    auto r = Tarn(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.err;
    // The runtime-error case keeps what jq printed before error("x"): fan-1 is on standard output
    // and the message is on standard error.
    EXPECT_EQ(r.out, c.out) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // The usage errors come before any request.
  ASSERT_TRUE(a_.sim->ClearRequests());
  auto r = Tarn({"device", "ls", "--jq", ".["});
  EXPECT_EQ(r.exit_code, 1);
  auto seen = a_.sim->Requests();
  ASSERT_TRUE(seen);
  // No request reached host a for a filter that fails to parse, so --jq is compiled before any
  // host is asked.
  EXPECT_EQ(seen->size(), 0u) << seen->dump();
}

}  // namespace
}  // namespace tarn::testsupport
