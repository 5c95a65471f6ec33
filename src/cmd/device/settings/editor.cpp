/*
 * Picks the editor command and runs it on a file, waiting for it to finish. resolveSettingsEditor
 * takes the first non-blank candidate among the flag value and three environment variables,
 * trimmed, and falls back to "vi". runSettingsEditor splits that command into words, appends the
 * path and flushes the command's own output. It then spawns the editor with the current
 * environment and turns the way the editor ended into an error or success.
 */
#include "cmd/device/settings/editor.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/strings.h"

extern char** environ;

namespace tarn::cmd::device {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Runs of white space produce no empty words, so "  code   --wait " gives {"code", "--wait"} and a
// command of only blanks gives an empty list.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string resolveSettingsEditor(
    std::string_view flag_value,
    const std::function<std::optional<std::string>(std::string_view name)>& env) {
  // A non-blank flag wins even when the variables are set; a blank flag falls through to them.
  if (auto flag = TrimSpace(flag_value); !flag.empty()) return std::string(flag);
  for (std::string_view name : {"TARNCTL_EDITOR", "KUBE_EDITOR", "EDITOR"}) {
    std::optional<std::string> value = env(name);
    // An unset variable and one holding only white space are both skipped rather than giving an
    // empty command.
    if (!value) continue;
    if (auto editor = TrimSpace(*value); !editor.empty()) return std::string(editor);
  }
  return "vi";
}

Result<void> runSettingsEditor(output::Streams& io, const std::string& editor,
                               const std::string& path) {
  std::vector<std::string> argv_words = words(editor);
  if (argv_words.empty()) return Fail("editor command is empty");
  argv_words.push_back(path);
  std::vector<char*> argv;
  // argv points into the strings of argv_words, so argv_words must not change or go away until the
  // spawn call has returned.
  for (std::string& word : argv_words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Whatever the command wrote so far appears before the editor takes the terminal.
  io.out->flush();
  io.err->flush();
  pid_t pid = 0;
  // With no file actions or attributes, the child inherits standard input, output and error
  // unchanged.
  int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (err != 0) return Fail(Error::FromErrno("exec " + Quote(argv_words.front()), err));

  int status = 0;
  // A wait interrupted by a signal is retried; any other failure ends the command while the editor
  // may still be running.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(Error::FromErrno("wait for editor", errno));
  }
  // An exit status of zero passes; only a non-zero status or death by a signal is an error.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return Fail(Error::Format("exit status {}", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return Fail(Error::Format("signal: {}", strsignal(WTERMSIG(status))));
  return Ok();
}

}  // namespace tarn::cmd::device
