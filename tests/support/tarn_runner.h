#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarn::testsupport {

// How to run the binary for an end-to-end test.
struct RunOptions {
  std::vector<std::string> args;  // the words after the program name
  // Added to (or replacing) the base environment, which holds only PATH, HOME, TMPDIR (when set
  // in the test's own environment) and LANG=C.UTF-8, so that the developer's TARN_HOST,
  // NO_COLOR or proxy settings never leak into a test.
  std::map<std::string, std::string> env;
  // HOME for the run. Empty: a scratch directory made for this run and removed afterwards.
  std::string home;
  // Written to standard input, which is then closed (pipe), unless stdin is the terminal.
  std::string stdin_text;

  // Which standard streams are a pseudo-terminal instead of a pipe. The terminal becomes the
  // controlling terminal (so /dev/tty works), is 80x24, and does not turn "\n" into "\r\n", so
  // output compares byte for byte. Whatever goes to it (including echoed input) is collected in
  // RunResult::terminal.
  bool terminal_in = false;
  bool terminal_out = false;
  bool terminal_err = false;
  // Input typed on the terminal: each entry waits until its `after` text has appeared on
  // stdout, stderr or the terminal (after the previous entry's match), then types `send`.
  // An empty `after` types at once. Lets a test answer a prompt only once it is shown, as a
  // user would (so text typed while echo is off is not echoed).
  // With `echo_off`, it also waits until the program has switched terminal echo off, so a
  // password test can check that the typed text never shows.
  struct Typed {
    std::string after;
    std::string send;
    bool echo_off = false;
  };
  std::vector<Typed> typed;

  // A signal sent to the program once `after` has appeared on stdout, stderr or the terminal;
  // for commands that run until they are interrupted, such as a live feed.
  struct Signal {
    std::string after;
    int signo = SIGINT;
  };
  std::optional<Signal> signal_after;

  // Run as this user and group (needs root), e.g. 65534 for permission tests.
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  // Working directory; empty keeps the test's.
  std::string cwd;
  // The run is killed (with its process group) when it takes longer.
  std::chrono::milliseconds timeout{20000};
};

struct RunResult {
  std::string out;       // standard output (empty when it was the terminal)
  std::string err;       // standard error (empty when it was the terminal)
  std::string terminal;  // everything written to the terminal, if one was used
  int exit_code = -1;    // -1 when ended by a signal or killed
  int signal = 0;        // the signal that ended it, if any
  bool timed_out = false;
  // On a terminal run, whether the terminal's echo was on once the program had ended: a
  // program killed while it reads a password must not leave it off.
  std::optional<bool> terminal_echo;
};

// Runs the tarn binary under test.
RunResult RunTarn(const RunOptions& options);
// Runs any program (a path, or a name looked up in PATH) the same way.
RunResult RunProgram(const std::string& program, const RunOptions& options);

}  // namespace tarn::testsupport
