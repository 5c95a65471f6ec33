/*
 * Tests resolveSettingsEditor, which takes the first non-blank of the flag, TARNCTL_EDITOR,
 * KUBE_EDITOR and EDITOR, trimmed, with vi as the default. Also tests runSettingsEditor, which
 * splits the command on whitespace and runs it with the file path as a final argument.
 */
#include "cmd/device/settings/editor.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/scratch_dir.h"

namespace tarn::cmd::device {
namespace {

TEST(ResolveSettingsEditorTest, FirstNonBlankWins) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::string flag;
    Env env;
    std::string want;
  };
  const Case cases[] = {
      {"", {}, "vi"},
      {"  ", {{"TARNCTL_EDITOR", " \t"}, {"KUBE_EDITOR", ""}, {"EDITOR", "\n"}}, "vi"},
      {"", {{"EDITOR", "nano"}, {"KUBE_EDITOR", "   "}}, "nano"},
      {"", {{"EDITOR", "nano"}, {"KUBE_EDITOR", " code --wait "}}, "code --wait"},
      {"", {{"EDITOR", "nano"}, {"KUBE_EDITOR", "kak"}, {"TARNCTL_EDITOR", "hx"}}, "hx"},
      {" code --wait", {{"TARNCTL_EDITOR", "hx"}}, "code --wait"},
  };
  for (const Case& c : cases) {
    // Looks each name up in the case's map, and an absent name gives nullopt.
    auto getenv = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(resolveSettingsEditor(c.flag, getenv), c.want) << c.flag;
  }
}

TEST(RunSettingsEditorTest, WordsThenThePath) {
  testsupport::ScratchDir dir;
  std::string log = dir.Join("args");
  // The script writes each argument it receives in brackets, one per line, so the exact argument
  // list can be compared.
  std::string script = dir.WriteFile(
      "editor.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " + log + "\n", 0755);
  output::CapturedStreams captured;
  auto r = runSettingsEditor(captured.Streams(), "  " + script + "\t--wait  'two words'  ",
                             "/tmp/x y.yaml");
  ASSERT_TRUE(r) << r.error().message();
  // No shell: quotes are part of the words, the path is one argument.
  EXPECT_EQ(dir.ReadFile("args"), "[--wait]\n['two]\n[words']\n[/tmp/x y.yaml]\n");
}

TEST(RunSettingsEditorTest, Failures) {
  testsupport::ScratchDir dir;
  std::string fails = dir.WriteFile("fails.sh", "#!/bin/sh\nexit 3\n", 0755);
  std::string killed = dir.WriteFile("killed.sh", "#!/bin/sh\nkill -9 $$\n", 0755);
  // An exit code and a kill signal are reported differently. A program missing from PATH, or given
  // by a path that does not exist, gives an exec error naming it in quotes.
  const std::pair<std::string, std::string> cases[] = {
      {" \t ", "editor command is empty"},
      {fails, "exit status 3"},
      {killed, "signal: Killed"},
      {"tarn-no-such-editor --wait", "exec \"tarn-no-such-editor\": No such file or directory"},
      {dir.Join("missing.sh"),
       "exec \"" + dir.Join("missing.sh") + "\": No such file or directory"},
  };
  for (const auto& [editor, want] : cases) {
    output::CapturedStreams captured;
    auto r = runSettingsEditor(captured.Streams(), editor, dir.Join("file.yaml"));
    ASSERT_FALSE(r) << editor;
    EXPECT_EQ(r.error().message(), want);
  }
}

}  // namespace
}  // namespace tarn::cmd::device
