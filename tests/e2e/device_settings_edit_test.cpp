// tarn device settings edit against a simulated host, with scripted editors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/device_hosts.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using nlohmann::json;
using testsupport::RunTarn;
using testsupport::ScratchDir;

// Only mode and percent of fan-1 are set here. The curves and the other values in kFanEditFile
// come from the host's own defaults for the fan schema.
constexpr const char* kScenario = R"(devices:
  default: false
  add:
    - {id: fan-1, kind: fan, settings: {mode: manual, percent: 45}}
    - {id: zone-1, kind: zone}
)";

// The edit file of fan-1 as first written (version 4101).
constexpr const char* kFanEditFile =
    "# Edit values below. Lines beginning with '#' are ignored.\n"
    "# schema and resource_version identify the edit baseline and must not be changed.\n"
    "resource_version: \"4101\"\n"
    "schema: fan.settings.v1\n"
    "values:\n"
    "    curves:\n"
    "        board:\n"
    "            - percent: 25\n"
    "              temperature_c: 40\n"
    "            - percent: 50\n"
    "              temperature_c: 60\n"
    "            - percent: 100\n"
    "              temperature_c: 75\n"
    "        hdd:\n"
    "            - percent: 25\n"
    "              temperature_c: 35\n"
    "            - percent: 45\n"
    "              temperature_c: 42\n"
    "            - percent: 70\n"
    "              temperature_c: 48\n"
    "            - percent: 100\n"
    "              temperature_c: 55\n"
    "        nvme:\n"
    "            - percent: 30\n"
    "              temperature_c: 45\n"
    "            - percent: 60\n"
    "              temperature_c: 60\n"
    "            - percent: 100\n"
    "              temperature_c: 70\n"
    "    deadband: 3\n"
    "    down_count: 3\n"
    "    interval_secs: 5\n"
    "    lookahead: 2\n"
    "    min_percent: 20\n"
    "    mode: manual\n"
    "    percent: 45\n"
    "    ramp_down: 5\n";

// Each test runs tarn against one simulated host. TMPDIR points at tmp_, so the temporary edit
// files that tarn keeps or removes can be counted with Leftovers(). The editor scripts and what
// they record live in home_.
class DeviceSettingsEditTest : public ::testing::Test {
 protected:
  // Starts the host for one test, with the address differing per test. The config gives two
  // profiles, "nas" and "again", that both point at this one host; OneProfileOnly relies on that.
  // An ASSERT here only leaves this helper, not the calling test. Requests are cleared last, so
  // that Requests() shows only what tarn sends afterwards.
  void StartHostAt(const char* address) {
    auto host = StartHost(address, kScenario);
    ASSERT_TRUE(host) << host.error().message();
    host_ = std::move(*host);
    home_.WriteFile(kConfigPath, ConfigFor({{"nas", &host_}, {"again", &host_}}), 0600);
    ASSERT_TRUE(host_.sim->ClearRequests());
  }

  // An editor script that records the path it was given, the file as it found it and its mode,
  // then runs action on it ("$1").
  std::string Editor(const std::string& name, const std::string& action) {
    // The script is written with mode 0755 and its path is returned. cp runs before the action, so
    // seen.yaml always holds the file exactly as tarn wrote it, even when the action then edits
    // it. The script's exit status is the action's, so an action of "exit 1" makes the editor
    // fail. "stat -c %a" prints the mode in octal, for example "600".
    return home_.WriteFile(name,
                           "#!/bin/sh\n"
                           "echo \"$1\" > " +
                               home_.Join("path") + "\n" + "cp \"$1\" " + home_.Join("seen.yaml") +
                               "\n" + "stat -c %a \"$1\" > " + home_.Join("mode") + "\n" + action +
                               "\n",
                           0755);
  }

  // The extra arguments go after the device id, for example {"--profile", "nas,again"}.
  // TARNCTL_EDITOR picks the script, and TMPDIR makes tarn create its edit file in tmp_.
  testsupport::RunResult Edit(const std::string& editor, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"device", "settings", "edit", "fan-1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTarn({.args = std::move(args),
                    .env = {{"TMPDIR", tmp_.Path()}, {"TARNCTL_EDITOR", editor}},
                    .home = home_.Path()});
  }

  // The path the editor was started on.
  std::string EditedPath() const {
    std::string path = home_.ReadFile("path");
    // echo adds a newline, so it is dropped here to make the prefix and suffix checks work.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
  }

  // The names of the files left in the temporary directory.
  std::vector<std::string> Leftovers() const {
    // directory_iterator gives no fixed order. For that reason callers only compare with an empty
    // list, check the size, or take front() when there is exactly one entry.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The settings requests the host saw, as "METHOD path[ body]".
  std::vector<std::string> Requests() const {
    // Only requests under /v1/device_management/ are kept, so login and other calls do not show
    // up. The body is appended as the raw string the host received, which lets tests compare the
    // exact bytes and key order.
    std::vector<std::string> lines;
    auto seen = host_.sim->Requests();
    EXPECT_TRUE(seen) << seen.error().message();
    if (!seen) return lines;
    for (const json& r : *seen) {
      std::string path = r["path"];
      if (!path.starts_with("/v1/device_management/")) continue;
      std::string line = r["method"].get<std::string>() + " " + path;
      if (r.contains("body")) line += " " + r["body"].get<std::string>();
      lines.push_back(line);
    }
    return lines;
  }

  // Holds the config, the editor scripts, and the path, seen.yaml, mode and ran records that the
  // scripts write.
  ScratchDir home_;
  // The TMPDIR given to tarn; whatever is left in it is a preserved edit file.
  ScratchDir tmp_;
  SimHost host_;
};

constexpr const char* kSettingsPath = "/v1/device_management/devices/fan-1/settings";

// Both editors must count as no change. For each one, tarn does one GET, sends no PATCH, and
// removes its edit file, so the host sees exactly two GETs in total.
TEST_F(DeviceSettingsEditTest, NothingChanged) {
  StartHostAt("127.0.12.21");
  const std::pair<std::string, std::string> editors[] = {
      {"untouched", "exit 0"},
      // Comments, indentation and the spelling of numbers are no change.
      {"cosmetic",
       "printf '# my note\\n' >> \"$1\"; sed -i -e 's/^    /  /' -e 's/percent: 45$/percent: "
       "45.0/' \"$1\""},
  };
  // The cosmetic action indents with two spaces instead of four and turns both lines ending in
  // "percent: 45" (the top-level one and the hdd curve point) into 45.0. It also adds a comment
  // line. None of this is a change of value.
  for (const auto& [name, action] : editors) {
    auto r = Edit(Editor(name + ".sh", action));
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, "Edit cancelled, no changes made.\n") << name;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(home_.ReadFile("seen.yaml"), kFanEditFile) << name;
    // The edit file is created readable and writable by its owner only.
    EXPECT_EQ(home_.ReadFile("mode"), "600\n");
    EXPECT_TRUE(EditedPath().starts_with(tmp_.Path() + "/tarn-settings-")) << EditedPath();
    EXPECT_TRUE(EditedPath().ends_with(".yaml")) << EditedPath();
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << name;
  }
  EXPECT_EQ(Requests(), (std::vector<std::string>{std::string("GET ") + kSettingsPath,
                                                  std::string("GET ") + kSettingsPath}));
}

// The first run changes percent and also appends "    extra: {a: 1}" after the last line. Because
// of the four-space indent, that line lands under values.
TEST_F(DeviceSettingsEditTest, AChangeIsSentWithTheBaselineVersion) {
  StartHostAt("127.0.12.22");
  auto r = Edit(Editor("change.sh",
                       "sed -i -e 's/^    percent: 45$/    percent: 60/' -e '$a\\    extra: {a: "
                       "1}' \"$1\""));
  EXPECT_EQ(r.exit_code, 1) << r.err;  // the host refuses the unknown field
  EXPECT_EQ(r.err,
            "Error: INVALID_ARGUMENT: values.extra is not a known field (file preserved at " +
                EditedPath() + ")\n");
  // The rejected run keeps its file; it is the one leftover.
  EXPECT_EQ(Leftovers().size(), 1u);

  // A new run gets a new file, made from a new GET, and changes only percent.
  auto ok = Edit(Editor("change.sh", "sed -i -e 's/^    percent: 45$/    percent: 60/' \"$1\""));
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out,
            "Schema:            fan.settings.v1\n"
            "Resource version:  4103\n"
            "Mode:              manual (fixed percent, governor loop not running)\n"
            "Percent:           60%\n"
            "                   (the following are stored, inactive outside policy mode)\n"
            "Min percent:       20%  (hard floor on the target regardless of curves)\n"
            "Down count:        3 ticks  (a lower target must hold this many ticks before "
            "ramp-down is allowed; reset by any rise)\n"
            "Ramp down:         5%/tick  (max decrease per tick once ramp-down starts; upshifts "
            "are instant, no ramp-up limit)\n"
            "Deadband:          3%  (a target within this much below current is left alone, no "
            "change, no hold timer started)\n"
            "Lookahead:         2 ticks  (extrapolates a rising trend this far ahead to preempt "
            "the curve threshold)\n"
            "Interval:          5s  (control loop tick period)\n"
            "Curve hdd:         35C->25% 42C->45% 48C->70% 55C->100%\n"
            "Curve nvme:        45C->30% 60C->60% 70C->100%\n"
            "Curve board:       40C->25% 60C->50% 75C->100%\n");
  EXPECT_EQ(ok.err, "");
  // A successful run removes its own edit file.
  EXPECT_EQ(Leftovers().size(), 1u);  // only the first run's file
  auto requests = Requests();
  // The four requests are GET and PATCH of the rejected run, then GET and PATCH of this one.
  ASSERT_EQ(requests.size(), 4u);
  // The PATCH carries the resource_version read from the edit file, not a fresh one. It sends the
  // whole values object with percent at 60, not only the field that changed.
  EXPECT_EQ(requests[3],
            std::string("PATCH ") + kSettingsPath +
                R"( {"schema":"fan.settings.v1","resource_version":"4101","values":{"curves":{)"
                R"("board":[{"percent":25,"temperature_c":40},{"percent":50,"temperature_c":60},)"
                R"({"percent":100,"temperature_c":75}],"hdd":[{"percent":25,"temperature_c":35},)"
                R"({"percent":45,"temperature_c":42},{"percent":70,"temperature_c":48},)"
                R"({"percent":100,"temperature_c":55}],"nvme":[{"percent":30,"temperature_c":45},)"
                R"({"percent":60,"temperature_c":60},{"percent":100,"temperature_c":70}]},)"
                R"("deadband":3,"down_count":3,"interval_secs":5,"lookahead":2,"min_percent":20,)"
                R"("mode":"manual","percent":60,"ramp_down":5}})");
}

// Every case fails before a PATCH is sent. The file, with the user's edit, stays in tmp_, except
// where the action removed it.
TEST_F(DeviceSettingsEditTest, RejectedEditsKeepTheFile) {
  StartHostAt("127.0.12.23");
  struct Case {
    std::string action;
    std::string error;  // before " (file preserved at <path>)"
  };
  // The cases cover, in order: editing the two identifying fields, deleting a required value,
  // replacing an object with a list, an unknown top-level key, a second YAML document, a file with
  // only a comment, a null values, a failing editor, and a deleted file.
  const Case cases[] = {
      {"sed -i 's/^resource_version: .*/resource_version: \"1\"/' \"$1\"",
       "resource_version is immutable (expected \"4101\")"},
      {"sed -i 's/^schema: .*/schema: zone.settings.v1/' \"$1\"",
       "schema is immutable (expected \"fan.settings.v1\")"},
      {"sed -i '/^    percent: /d' \"$1\"", "values.percent cannot be removed by edit"},
      {"sed -i 's/^    curves:$/    curves: []/; /^        /d' \"$1\"",
       "values.curves must remain an object"},
      {"printf 'comment: mine\\n' >> \"$1\"", "unknown top-level settings field \"comment\""},
      {"printf -- '---\\n{}\\n' >> \"$1\"",
       "edited settings must contain exactly one YAML document"},
      {"printf '# all gone\\n' > \"$1\"", "decode edited YAML: EOF"},
      {"sed -i 's/^values:$/values: null/; /^    /d' \"$1\"", "values must be a JSON object"},
      {"exit 1", "editor failed: exit status 1"},
      {"rm \"$1\"", "read edited settings: open {path}: No such file or directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto r = Edit(Editor("reject" + std::to_string(n++) + ".sh", c.action));
    std::string path = EditedPath();
    std::string error = c.error;
    // The temporary path is only known after the run, so the "{path}" placeholder (6 characters)
    // is filled in here.
    if (auto at = error.find("{path}"); at != std::string::npos) error.replace(at, 6, path);
    EXPECT_EQ(r.exit_code, 1) << c.action;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: " + error + " (file preserved at " + path + ")\n") << c.action;
    // The rm case has no file left to check.
    if (c.action != "rm \"$1\"") {
      // The user's edit is still there.
      EXPECT_TRUE(std::filesystem::exists(path)) << c.action;
      EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
  }
  // Every case except rm leaves its file, which makes 9 leftovers for the 10 cases.
  EXPECT_EQ(Leftovers().size(), std::size(cases) - 1);
  for (const std::string& line : Requests()) EXPECT_TRUE(line.starts_with("GET ")) << line;
}

// Each run here fails when tarn sends its PATCH or after, and every one of the four keeps its
// file.
TEST_F(DeviceSettingsEditTest, RefusedUpdatesKeepTheFile) {
  StartHostAt("127.0.12.24");
  // Somebody else changes the settings while the editor is open.
  std::string racer =
      Editor("racer.sh", std::string(TARN_BIN) +
                             " device settings patch fan-1 --set percent=50 >/dev/null && sed -i "
                             "'s/^    percent: 45$/    percent: 60/' \"$1\"");
  // Inside the editor, the racer script patches percent to 50 through tarn, which moves the host's
  // version on. Only then does it make its own edit, so the PATCH carries a stale baseline.
  auto conflict = Edit(racer);
  EXPECT_EQ(conflict.exit_code, 1);
  EXPECT_EQ(conflict.err,
            "Error: settings changed while being edited (current resource_version 4103); file "
            "preserved at " +
                EditedPath() + "\n");
  // The kept file holds the user's edit.
  std::string kept = tmp_.ReadFile(std::filesystem::path(EditedPath()).filename().string());
  EXPECT_NE(kept.find("\n    percent: 60\n"), std::string::npos) << kept;

  // The host now holds percent 50 from the racer, so the later edits change 50 and not 45.
  std::string change = Editor("change.sh", "sed -i 's/^    percent: 50$/    percent: 60/' \"$1\"");
  // Makes the next PATCH fail once with a 409 version conflict. The message that follows names no
  // current version.
  ASSERT_TRUE(host_.sim->InjectFault({{"route", std::string("PATCH ") + kSettingsPath},
                                      {"status", 409},
                                      {"count", 1},
                                      {"body", R"({"code": "SETTINGS_VERSION_CONFLICT",
                                                   "message": "stale", "retryable": false})"}}));
  auto bare = Edit(change);
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_EQ(bare.err,
            "Error: settings changed while being edited; file preserved at " + EditedPath() + "\n");

  // The host refuses 500 for percent, and its error text comes through, followed by the preserved
  // path.
  auto invalid =
      Edit(Editor("invalid.sh", "sed -i 's/^    percent: 50$/    percent: 500/' \"$1\""));
  EXPECT_EQ(invalid.exit_code, 1);
  EXPECT_EQ(invalid.err,
            "Error: INVALID_ARGUMENT: values.percent must be at most 100 (file preserved at " +
                EditedPath() + ")\n");

  // The next PATCH gets a 200 status, but the connection is closed, so tarn cannot tell whether
  // the change was applied.
  ASSERT_TRUE(host_.sim->InjectFault({{"route", std::string("PATCH ") + kSettingsPath},
                                      {"status", 200},
                                      {"count", 1},
                                      {"close", true}}));
  auto cut = Edit(change);
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_TRUE(cut.err.starts_with("Error: update settings: ")) << cut.err;
  // The host had the whole patch before the answer broke off.
  EXPECT_NE(cut.err.find("; the change may have been applied, check with \"tarn device settings "
                         "get fan-1\""),
            std::string::npos)
      << cut.err;
  EXPECT_TRUE(cut.err.ends_with(" (file preserved at " + EditedPath() + ")\n")) << cut.err;
  // One preserved file for each of the four failed runs.
  EXPECT_EQ(Leftovers().size(), 4u);
}

// Two profiles are refused before the editor runs and before any request is made.
TEST_F(DeviceSettingsEditTest, OneProfileOnly) {
  StartHostAt("127.0.12.25");
  auto r = Edit(Editor("never.sh", "exit 0"), {"--profile", "nas,again"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: settings edit requires exactly one profile, got 2\n");
  EXPECT_FALSE(home_.Exists("path"));  // the editor never ran
  EXPECT_EQ(Requests(), std::vector<std::string>{});

  // A device the host does not know fails with the host's NOT_FOUND, and no edit file is left in
  // tmp_.
  auto missing = RunTarn({.args = {"device", "settings", "edit", "bay-9"},
                          .env = {{"TMPDIR", tmp_.Path()}, {"TARNCTL_EDITOR", "false"}},
                          .home = home_.Path()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "Error: NOT_FOUND: device bay-9 not found\n");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Checks which editor tarn chooses, how it splits the command, and that the editor gets the
// terminal on both stdin and stdout.
TEST_F(DeviceSettingsEditTest, EditorChoiceAndTerminal) {
  StartHostAt("127.0.12.26");
  // Editors found on PATH; each records its name and arguments, and whether it has a terminal.
  ScratchDir bin;
  // Each fake editor writes its name and arguments to "ran". It adds a "tty" line when both stdin
  // and stdout are terminals.
  for (const char* name : {"vi", "nano", "code"}) {
    bin.WriteFile(name,
                  std::string("#!/bin/sh\necho ") + name + " \"$@\" > " + home_.Join("ran") +
                      "\nif [ -t 0 ] && [ -t 1 ]; then echo tty >> " + home_.Join("ran") + "; fi\n",
                  0755);
  }
  // bin comes first, so the fake vi, nano and code are found before any real ones.
  const std::string path = bin.Path() + ":" + std::getenv("PATH");
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> flags;
    std::string ran;  // the first word and arguments, without the file
  };
  // The cases, in order: with no editor variables, vi is used. A KUBE_EDITOR that is only blanks
  // is skipped in favour of EDITOR. --editor wins over TARNCTL_EDITOR and EDITOR. KUBE_EDITOR wins
  // over EDITOR and is split on runs of spaces and tabs, so " code  -n\t--wait " runs as "code -n
  // --wait".
  const Case cases[] = {
      {{}, {}, "vi"},
      {{{"EDITOR", "nano"}, {"KUBE_EDITOR", "   "}}, {}, "nano"},
      {{{"EDITOR", "nano"}, {"TARNCTL_EDITOR", "vi"}}, {"--editor", "code --wait"}, "code --wait"},
      {{{"KUBE_EDITOR", " code  -n\t--wait "}, {"EDITOR", "nano"}}, {}, "code -n --wait"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = c.env;
    env["PATH"] = path;
    env["TMPDIR"] = tmp_.Path();
    std::vector<std::string> args{"device", "settings", "edit", "fan-1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = RunTarn({.args = args,
                      .env = env,
                      .home = home_.Path(),
                      .terminal_in = true,
                      .terminal_out = true});
    EXPECT_EQ(r.exit_code, 0) << c.ran << ": " << r.err;
    // With a terminal attached, the output is read from r.terminal rather than r.out.
    EXPECT_EQ(r.terminal, "Edit cancelled, no changes made.\n") << c.ran;
    std::string ran = home_.ReadFile("ran");
    EXPECT_TRUE(ran.starts_with(c.ran + " " + tmp_.Path() + "/tarn-settings-")) << ran;
    // The edit file is the last argument, and the editor ran with a terminal.
    EXPECT_TRUE(ran.ends_with(".yaml\ntty\n")) << ran;
  }

  // If the editor cannot be started, the edit file is kept. Every earlier run in this test removed
  // its file, so the kept one is the only leftover.
  auto missing = RunTarn({.args = {"device", "settings", "edit", "fan-1"},
                          .env = {{"TMPDIR", tmp_.Path()}, {"EDITOR", "tarn-no-such-editor"}},
                          .home = home_.Path()});
  EXPECT_EQ(missing.exit_code, 1);
  ASSERT_EQ(Leftovers().size(), 1u);
  EXPECT_EQ(missing.err,
            "Error: editor failed: exec \"tarn-no-such-editor\": No such file or directory (file "
            "preserved at " +
                tmp_.Join(Leftovers().front()) + ")\n");
}

}  // namespace
}  // namespace tarn::testsupport
