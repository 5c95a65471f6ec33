// tarn device settings get, patch and describe against simulated hosts.
#include <gtest/gtest.h>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using nlohmann::json;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// dev-1 is a fan on host a and a zone on host b; fan-1 has version 4101 on a and 4102 on b.
constexpr const char* kScenarioA = R"(devices:
  default: false
  add:
    - {id: fan-1, kind: fan, settings: {mode: manual, percent: 45}}
    - {id: zone-1, kind: zone}
    - {id: dev-1, kind: fan}
    - {id: odd-1, kind: fan, settings: {percent: high}}
    - {id: bay-0, kind: bay}
)";
// fan-1 here has no settings of its own, and GetOverTwoProfiles shows it in policy mode. fan-0
// exists only on this host.
constexpr const char* kScenarioB = R"(devices:
  default: false
  add:
    - {id: fan-0, kind: fan}
    - {id: fan-1, kind: fan}
    - {id: dev-1, kind: zone}
)";

// The fan view of fan-1 on host a, from the version line on.
constexpr const char* kManualFanView =
    "Mode:              manual (fixed percent, governor loop not running)\n"
    "Percent:           45%\n"
    "                   (the following are stored, inactive outside policy mode)\n"
    "Min percent:       20%  (hard floor on the target regardless of curves)\n"
    "Down count:        3 ticks  (a lower target must hold this many ticks before ramp-down is "
    "allowed; reset by any rise)\n"
    "Ramp down:         5%/tick  (max decrease per tick once ramp-down starts; upshifts are "
    "instant, no ramp-up limit)\n"
    "Deadband:          3%  (a target within this much below current is left alone, no change, "
    "no hold timer started)\n"
    "Lookahead:         2 ticks  (extrapolates a rising trend this far ahead to preempt the curve "
    "threshold)\n"
    "Interval:          5s  (control loop tick period)\n"
    "Curve hdd:         35C->25% 42C->45% 48C->70% 55C->100%\n"
    "Curve nvme:        45C->30% 60C->60% 70C->100%\n"
    "Curve board:       40C->25% 60C->50% 75C->100%\n";

// The device-management requests a host saw (login and control calls left out).
std::vector<json> serviceRequests(const SimHost& host) {
  // Keeps each whole request record, including method, path and any body.
  std::vector<json> out;
  auto seen = host.sim->Requests();
  EXPECT_TRUE(seen) << seen.error().message();
  if (!seen) return out;
  for (const json& r : *seen) {
    if (r["path"].get<std::string>().starts_with("/v1/device_management/")) out.push_back(r);
  }
  return out;
}

// "GET /v1/device_management/devices/fan-1/settings" per request, with the body after a blank.
std::vector<std::string> requestLines(const SimHost& host) {
  // The body is appended exactly as the host received it, so key order and spacing can be
  // compared.
  std::vector<std::string> lines;
  for (const json& r : serviceRequests(host)) {
    std::string line = r["method"].get<std::string>() + " " + r["path"].get<std::string>();
    if (r.contains("body")) line += " " + r["body"].get<std::string>();
    lines.push_back(line);
  }
  return lines;
}

// DeviceHostsTest provides the two simulated hosts a_ and b_ and the scratch home_ with the config
// for profiles "a" and "b".
class DeviceSettingsTest : public DeviceHostsTest {
 protected:
  void StartHosts(const char* address_a, const char* address_b) {
    DeviceHostsTest::StartHosts(address_a, address_b, kScenarioA, kScenarioB);
  }
  // The text is given to tarn as standard input; an empty string means empty input.
  testsupport::RunResult Tarn(std::vector<std::string> args, std::string stdin_text = "") {
    return RunTarn(
        {.args = std::move(args), .home = home_.Path(), .stdin_text = std::move(stdin_text)});
  }
  // Empties both hosts' request logs, so that later checks see only the requests made after this
  // point.
  void ClearRequests() {
    ASSERT_TRUE(a_.sim->ClearRequests());
    ASSERT_TRUE(b_.sim->ClearRequests());
  }
};

// A fan gets the human view. A value that does not fit the fan schema, like odd-1's percent
// "high", gives only "(unrecognized)". Other schemas are printed as JSON, and a device without
// settings is an error.
TEST_F(DeviceSettingsTest, GetShowsFanSettingsAndOtherSchemasAsJSON) {
  StartHosts("127.0.12.1", "127.0.12.2");
  auto fan = Tarn({"device", "settings", "get", "fan-1"});
  EXPECT_EQ(fan.exit_code, 0) << fan.err;
  EXPECT_EQ(fan.out, std::string("Schema:            fan.settings.v1\n"
                                 "Resource version:  4101\n") +
                         kManualFanView);
  EXPECT_EQ(fan.err, "");

  auto odd = Tarn({"device", "settings", "get", "odd-1"});
  EXPECT_EQ(odd.exit_code, 0) << odd.err;
  // The schema name, and every other line, are missing for odd-1.
  EXPECT_EQ(odd.out, "schema:  (unrecognized)\n");

  // No human view for other schemas: JSON although the format is table.
  const char* zone_json =
      "{\n"
      "  \"resource_version\": \"4102\",\n"
      "  \"schema\": \"zone.settings.v1\",\n"
      "  \"values\": {\n"
      "    \"alarm_temperature_c\": 55,\n"
      "    \"members\": [],\n"
      "    \"sensor\": \"hdd\",\n"
      "    \"target_temperature_c\": 40\n"
      "  }\n"
      "}\n";
  auto zone = Tarn({"device", "settings", "get", "zone-1"});
  EXPECT_EQ(zone.exit_code, 0) << zone.err;
  EXPECT_EQ(zone.out, zone_json);
  auto json_fan = Tarn({"device", "settings", "get", "fan-1", "-o", "json"});
  EXPECT_EQ(json_fan.exit_code, 0) << json_fan.err;
  EXPECT_EQ(json::parse(json_fan.out)["values"]["percent"], 45);

  auto missing = Tarn({"device", "settings", "get", "bay-0"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  // bay-0 exists on a, but it has no settings, which is a different error from an unknown device.
  EXPECT_EQ(missing.err, "Error: NOT_FOUND: device bay-0 has no settings\n");

  auto usage = Tarn({"device", "settings", "get"});
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_TRUE(usage.err.starts_with("Usage:\n  tarn device settings get <device_id> [flags]\n"))
      << usage.err;
  // Without a device id, cobra-style usage text is printed before the error.
  EXPECT_TRUE(usage.err.ends_with("\nError: accepts 1 arg(s), received 0\n")) << usage.err;
}

// With two profiles, each block starts with "profile: <name>". Blocks are separated by a blank
// line, kRule and another blank line. Only the start of b's block is checked.
TEST_F(DeviceSettingsTest, GetOverTwoProfiles) {
  StartHosts("127.0.12.3", "127.0.12.4");
  auto fans = Tarn({"device", "settings", "get", "fan-1", "--profile", "a,b"});
  EXPECT_EQ(fans.exit_code, 0) << fans.err;
  EXPECT_TRUE(
      fans.out.starts_with("profile: a\nSchema:            fan.settings.v1\n"
                           "Resource version:  4101\n" +
                           std::string(kManualFanView) + "\n" + kRule +
                           "\nprofile: b\nSchema:            fan.settings.v1\n"
                           "Resource version:  4102\n"
                           "Mode:              policy (curve/governor control loop, the "
                           "smart default)\n"))
      << fans.out;

  // A fan on one host and a zone on the other: one JSON list of envelopes.
  auto mixed = Tarn({"device", "settings", "get", "dev-1", "--profile", "a,b"});
  EXPECT_EQ(mixed.exit_code, 0) << mixed.err;
  auto list = json::parse(mixed.out);
  ASSERT_EQ(list.size(), 2u) << mixed.out;
  EXPECT_EQ(list[0]["profile"], "a");
  EXPECT_EQ(list[0]["data"]["schema"], "fan.settings.v1");
  EXPECT_EQ(list[1]["profile"], "b");
  EXPECT_EQ(list[1]["data"]["schema"], "zone.settings.v1");

  // Every profile failing: the JSON path, with the failure count.
  auto failed = Tarn({"device", "settings", "get", "nope", "--profile", "a,b"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.out,
            "[\n"
            "  {\n"
            "    \"profile\": \"a\",\n"
            "    \"error\": \"NOT_FOUND: device nope not found\"\n"
            "  },\n"
            "  {\n"
            "    \"profile\": \"b\",\n"
            "    \"error\": \"NOT_FOUND: device nope not found\"\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(failed.err, "");

  // One failing: the other's block, then the report.
  auto half = Tarn({"device", "settings", "get", "odd-1", "--profile", "a,b"});
  EXPECT_EQ(half.exit_code, 1);
  EXPECT_EQ(half.out, "profile: a\nschema:  (unrecognized)\n");
  EXPECT_EQ(half.err,
            "error: b: NOT_FOUND: device odd-1 not found\nError: 1 of 2 profiles failed\n");
}

// A patch without resource_version or schema is completed from a GET made just before. The result
// is printed in the human view of the updated settings.
TEST_F(DeviceSettingsTest, PatchFromAFileAndFromStandardInput) {
  StartHosts("127.0.12.5", "127.0.12.6");
  std::string patch = home_.WriteFile("patch.json", R"({"values": {"percent": 55}})");
  ClearRequests();
  auto from_file = Tarn({"device", "settings", "patch", "fan-1", "-f", patch});
  EXPECT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_TRUE(
      from_file.out.starts_with("Schema:            fan.settings.v1\n"
                                "Resource version:  4105\n"
                                "Mode:              manual (fixed percent, governor loop "
                                "not running)\n"
                                "Percent:           55%\n"))
      << from_file.out;
  // Completed with the host's current version and schema, keys in order.
  EXPECT_EQ(
      requestLines(a_),
      (std::vector<std::string>{
          "GET /v1/device_management/devices/fan-1/settings",
          "PATCH /v1/device_management/devices/fan-1/settings "
          R"({"resource_version":"4101","schema":"fan.settings.v1","values":{"percent":55}})"}));

  // "-f -" reads the patch document from standard input.
  auto from_stdin = Tarn({"device", "settings", "patch", "fan-1", "-f", "-"},
                         R"({"values": {"mode": "policy"}})");
  EXPECT_EQ(from_stdin.exit_code, 0) << from_stdin.err;
  EXPECT_NE(from_stdin.out.find("\nMode:              policy ("), std::string::npos)
      << from_stdin.out;

  // A body that names its version goes to every host byte for byte, without asking for the
  // current one; b's fan-1 has moved on and refuses it.
  const std::string versioned =
      "{ \"resource_version\": \"4106\",\n  \"values\": {\"percent\": 60.0} }";
  ClearRequests();
  auto both =
      Tarn({"device", "settings", "patch", "fan-1", "-f", "-", "--profile", "a,b"}, versioned);
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_TRUE(
      both.out.starts_with("profile: a\nSchema:            fan.settings.v1\n"
                           "Resource version:  4107\n"))
      << both.out;
  EXPECT_EQ(both.err,
            "error: b: SETTINGS_VERSION_CONFLICT: settings of fan-1 changed since "
            "resource_version 4106\n"
            "Error: 1 of 2 profiles failed\n");
  // Each host saw exactly one request: the PATCH with the text unchanged, 60.0 and the line break
  // included, and no GET before it.
  for (const SimHost* host : {&a_, &b_}) {
    EXPECT_EQ(requestLines(*host),
              (std::vector<std::string>{"PATCH /v1/device_management/devices/fan-1/settings " +
                                        versioned}));
  }
}

// Each host is first asked for its own version, so the same --set gives a PATCH with 4101 on a and
// 4102 on b.
TEST_F(DeviceSettingsTest, PatchWithSetCompletesEachHostWithItsOwnVersion) {
  StartHosts("127.0.12.7", "127.0.12.8");
  ClearRequests();
  auto both =
      Tarn({"device", "settings", "patch", "fan-1", "--set", "percent=50", "--profile", "a,b"});
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(requestLines(a_).back(),
            "PATCH /v1/device_management/devices/fan-1/settings "
            R"({"resource_version":"4101","schema":"fan.settings.v1","values":{"percent":50}})");
  EXPECT_EQ(requestLines(b_).back(),
            "PATCH /v1/device_management/devices/fan-1/settings "
            R"({"resource_version":"4102","schema":"fan.settings.v1","values":{"percent":50}})");

  // Literals as --set reads them, on a zone whose schema takes any extra field.
  ClearRequests();
  // Each --set becomes one key in values. The cases cover 1 and 0 as booleans, integers and
  // floats, a very large number, an empty value, a value containing "=", a dotted key, a value
  // with a comma, and strings.
  auto literals = Tarn({"device", "settings",
                        "patch",  "zone-1",
                        "--set",  "flag=1",
                        "--set",  "off=0",
                        "--set",  "n=40",
                        "--set",  "x=40.5",
                        "--set",  "big=99999999999999999999",
                        "--set",  "note=",
                        "--set",  "a=b=c",
                        "--set",  "curves.hdd=1",
                        "--set",  "mode=manual",
                        "--set",  "target_temperature_c=45",
                        "--set",  "tags=a,b",
                        "-o",     "json"});
  EXPECT_EQ(literals.exit_code, 0) << literals.err;
  // The split is at the first "=". The dotted key "curves.hdd" stays one flat key. "a,b" stays a
  // string. 99999999999999999999 comes out as 100000000000000000000, the nearest double. The
  // values keys come out sorted.
  EXPECT_EQ(requestLines(a_).back(),
            "PATCH /v1/device_management/devices/zone-1/settings "
            R"({"resource_version":"4102","schema":"zone.settings.v1","values":{"a":"b=c",)"
            R"("big":100000000000000000000,"curves.hdd":true,"flag":true,"mode":"manual",)"
            R"("n":40,"note":"","off":false,"tags":"a,b","target_temperature_c":45,"x":40.5}})");
  EXPECT_EQ(json::parse(literals.out)["values"]["target_temperature_c"], 45);

  // --schema is sent as given, still with the host's current version.
  ClearRequests();
  // Only the schema is taken from the flag; resource_version still comes from the GET. The host
  // then rejects a schema that does not match.
  auto other =
      Tarn({"device", "settings", "patch", "fan-1", "--set", "percent=50", "--schema", "other.v1"});
  EXPECT_EQ(other.exit_code, 1);
  EXPECT_EQ(other.err,
            "Error: INVALID_ARGUMENT: schema other.v1 does not match the device's settings schema "
            "fan.settings.v1\n");
  EXPECT_EQ(requestLines(a_).back(),
            "PATCH /v1/device_management/devices/fan-1/settings "
            R"({"resource_version":"4105","schema":"other.v1","values":{"percent":50}})");
}

// Each of these fails in tarn itself, before any request is made.
TEST_F(DeviceSettingsTest, PatchInputErrors) {
  StartHosts("127.0.12.9", "127.0.12.10");
  std::string array = home_.WriteFile("array.json", "[1, 2]");
  ClearRequests();
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
    std::string err;
  };
  // The cases: no source, both sources, or an empty -f, which counts as none; empty or cut-off
  // JSON on stdin; a missing file; a --set without "=" or with an empty key; and a NaN or infinite
  // number, which JSON encoding refuses.
  const Case cases[] = {
      {{}, "", "Error: provide exactly one of -f/--file or --set\n"},
      {{"-f", array, "--set", "a=1"}, "", "Error: provide exactly one of -f/--file or --set\n"},
      {{"-f", ""}, "", "Error: provide exactly one of -f/--file or --set\n"},
      {{"-f", "-"}, "", "Error: patch document is not valid JSON\n"},
      {{"-f", "-"}, "{\"values\": ", "Error: patch document is not valid JSON\n"},
      {{"-f", home_.Join("none.json")},
       "",
       "Error: open " + home_.Join("none.json") + ": No such file or directory\n"},
      {{"--set", "mode"}, "", "Error: invalid --set \"mode\" (expected key=value)\n"},
      {{"--set", "=40"}, "", "Error: invalid --set \"=40\" (expected key=value)\n"},
      {{"--set", "x=NaN"}, "", "Error: json: unsupported value: nan\n"},
      {{"--set", "x=-inf"}, "", "Error: json: unsupported value: -inf\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"device", "settings", "patch", "fan-1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Tarn(args, c.stdin_text);
    EXPECT_EQ(r.exit_code, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // None of them reached a host.
  EXPECT_EQ(requestLines(a_), std::vector<std::string>{});

  // Valid JSON that is not an object fails per profile, before any request to that host.
  auto not_object = Tarn({"device", "settings", "patch", "fan-1", "-f", array, "--profile", "a,b"});
  EXPECT_EQ(not_object.exit_code, 1);
  EXPECT_EQ(not_object.out,
            "[\n"
            "  {\n"
            "    \"profile\": \"a\",\n"
            "    \"error\": \"decode patch document: json: expected object, got array\"\n"
            "  },\n"
            "  {\n"
            "    \"profile\": \"b\",\n"
            "    \"error\": \"decode patch document: json: expected object, got array\"\n"
            "  }\n"
            "]\n");
  EXPECT_EQ(requestLines(a_), std::vector<std::string>{});
}

// describe prints a schema's fields as a table. It finds the schema from a device, or takes it
// straight from --schema. It also supports --per-profile and JSON output.
TEST_F(DeviceSettingsTest, Describe) {
  StartHosts("127.0.12.11", "127.0.12.12");
  auto fan = Tarn({"device", "settings", "describe", "fan-1"});
  EXPECT_EQ(fan.exit_code, 0) << fan.err;
  EXPECT_EQ(
      fan.out,
      "FIELD          TYPE           CONSTRAINTS                           DESCRIPTION\n"
      "curves.board   array<object>  required item{percent,temperature_c}  curve for the "
      "mainboard sensors\n"
      "curves.hdd     array<object>  required item{percent,temperature_c}  curve for the hottest "
      "hard disk\n"
      "curves.nvme    array<object>  required item{percent,temperature_c}  curve for the hottest "
      "NVMe drive\n"
      "deadband       integer        required 0-50                         a new target within "
      "this much below the current one is ignored\n"
      "down_count     integer        required 1-60                         ticks a lower target "
      "must hold before ramp-down\n"
      "interval_secs  integer        required 1-60                         seconds per "
      "control-loop tick\n"
      "lookahead      integer        required 0-10                         ticks over which a "
      "rising trend is extrapolated\n"
      "min_percent    integer        required 0-100                        hard floor of the "
      "target duty, percent\n"
      "mode           string         required auto|manual|policy           control mode: auto "
      "(backplane firmware), manual (fixed percent), policy (curve governor)\n"
      "percent        integer        required 0-100                        fixed duty in manual "
      "mode, percent\n"
      "ramp_down      integer        required 1-100                        maximum decrease per "
      "tick, percent\n");
  // The schema is fetched by the name the device reports.
  EXPECT_EQ(requestLines(a_).back(), "GET /v1/device_management/settings/schemas/fan.settings.v1");

  // --per-profile prints one table per profile, separated like the get blocks.
  auto zone = Tarn({"device", "settings", "describe", "--schema", "zone.settings.v1", "--profile",
                    "a,b", "--per-profile"});
  EXPECT_EQ(zone.exit_code, 0) << zone.err;
  const std::string zone_table =
      "FIELD                 TYPE           CONSTRAINTS              DESCRIPTION\n"
      "alarm_temperature_c   integer        30-90                    temperature that raises an "
      "alert\n"
      "members               array<string>                           fans of the zone\n"
      "sensor                string         required hdd|nvme|board  sensor group that drives the "
      "zone\n"
      "target_temperature_c  integer        required 20-80           temperature the zone aims "
      "for\n";
  EXPECT_EQ(zone.out, "profile: a\n" + zone_table + "\n" + kRule + "\nprofile: b\n" + zone_table);

  auto record =
      Tarn({"device", "settings", "describe", "--schema", "zone.settings.v1", "-o", "json"});
  EXPECT_EQ(record.exit_code, 0) << record.err;
  EXPECT_EQ(json::parse(record.out)["id"], "zone.settings.v1");

  ClearRequests();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Neither a device nor --schema, or both at once, is refused with no request. A device without a
  // settings capability, or an unknown schema, gets as far as asking the host.
  const Case cases[] = {
      {{}, "Error: provide either a device_id or --schema\n"},
      {{"fan-1", "--schema", "fan.settings.v1"}, "Error: provide either a device_id or --schema\n"},
      {{"bay-0"}, "Error: device bay-0 does not advertise a settings capability\n"},
      {{"--schema", "nope.v1"}, "Error: NOT_FOUND: settings schema nope.v1 not found\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"device", "settings", "describe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Tarn(args);
    EXPECT_EQ(r.exit_code, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Only the last two asked a host.
  EXPECT_EQ(requestLines(a_),
            (std::vector<std::string>{"GET /v1/device_management/devices/bay-0",
                                      "GET /v1/device_management/settings/schemas/nope.v1"}));

  // Two positional arguments are a usage error from argument counting, shown with the usage text.
  auto usage = Tarn({"device", "settings", "describe", "a", "b"});
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_TRUE(
      usage.err.starts_with("Usage:\n  tarn device settings describe <device_id> [flags]\n"))
      << usage.err;
  EXPECT_TRUE(usage.err.ends_with("\nError: accepts at most 1 arg(s), received 2\n")) << usage.err;
}

}  // namespace
}  // namespace tarn::testsupport
