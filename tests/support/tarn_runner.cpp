/*
 * Runs a program as a child with a controlled environment and collects what it writes. RunProgram
 * prepares a home directory, a pipe for each standard stream not bound to a pseudo-terminal and
 * one pty shared by those that are, then forks and execs. The parent loop polls all output, feeds
 * stdin without blocking, types scripted terminal input when awaited text appears, and can send
 * one signal. When output ends it reaps the child, killing it at the deadline, and reports exit
 * code, signal, captured text and the terminal's final echo setting.
 */
#include "tests/support/tarn_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace tarn::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Closes on destruction, so a throw during setup leaks no descriptor; Close can be called
// repeatedly.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

void makePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Close-on-exec keeps these out of the child, which only holds the copies dup2 gives it.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_end.fd = fds[0];
  write_end.fd = fds[1];
}

std::vector<std::string> buildEnv(const RunOptions& o, const std::string& home) {
  // std::map sorts the variables by name; entries of o.env override the defaults, HOME and PATH
  // included.
  std::map<std::string, std::string> env;
  if (const char* path = std::getenv("PATH")) env["PATH"] = path;
  if (const char* tmp = std::getenv("TMPDIR")) env["TMPDIR"] = tmp;
  env["HOME"] = home;
  env["LANG"] = "C.UTF-8";
  // TERM is set only when some stream is a terminal.
  if (o.terminal_in || o.terminal_out || o.terminal_err) env["TERM"] = "xterm";
  for (const auto& [k, v] : o.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// In the child between fork and exec: only async-signal-safe calls, then _exit on failure.
[[noreturn]] void execChild(const std::string& program, const RunOptions& o, int in_fd, int out_fd,
                            int err_fd, int tty_fd, char* const* argv, char* const* envp) {
  // setsid drops any controlling terminal so TIOCSCTTY can make the slave the child's, and it
  // makes the child a process group leader, which kill(-pid) later relies on.
  setsid();
  if (tty_fd >= 0) ioctl(tty_fd, TIOCSCTTY, 0);
  // Exit code 126 marks a setup failure, 127 a failed exec.
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(126);
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
  if (o.uid || o.gid) {
    // Supplementary groups go and the gid is set before the uid, since after setuid the process
    // may no longer change its groups.
    if (setgroups(0, nullptr) != 0) _exit(126);
    if (o.gid && setgid(*o.gid) != 0) _exit(126);
    if (o.uid && setuid(*o.uid) != 0) _exit(126);
  }
  // The parent ignores SIGPIPE and an ignored disposition survives exec, so the child gets the
  // default back.
  signal(SIGPIPE, SIG_DFL);
  execvpe(program.c_str(), argv, envp);
  _exit(127);
}

}  // namespace

RunResult RunTarn(const RunOptions& options) { return RunProgram(TARN_BIN, options); }

RunResult RunProgram(const std::string& program, const RunOptions& o) {
  // A child that exits without reading its input must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // Made only when o.home is empty, and removed when RunProgram returns.
  std::unique_ptr<ScratchDir> own_home;
  std::string home = o.home;
  if (home.empty()) {
    own_home = std::make_unique<ScratchDir>("tarn-home-");
    // The group defaults to the same number as the uid.
    if (o.uid) own_home->ChownTo(*o.uid, o.gid.value_or(*o.uid));
    home = own_home->Path();
  }

  bool use_tty = o.terminal_in || o.terminal_out || o.terminal_err;
  Fd master, slave, settings;
  if (use_tty) {
    // 24 rows by 80 columns.
    struct winsize ws = {24, 80, 0, 0};
    if (openpty(&master.fd, &slave.fd, nullptr, nullptr, &ws) != 0) {
      throw std::runtime_error("openpty failed");
    }
    struct termios tio;
    tcgetattr(slave.fd, &tio);
    // Clearing ONLCR keeps "\n" from arriving as "\r\n" on the master, so terminal text compares
    // like pipe text.
    tio.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(slave.fd, TCSANOW, &tio);
    fcntl(master.fd, F_SETFD, FD_CLOEXEC);
    fcntl(slave.fd, F_SETFD, FD_CLOEXEC);
    // The reading loop closes the master at the end of output; this copy keeps the terminal
    // so that its settings can be read once the program has ended.
    settings.fd = fcntl(master.fd, F_DUPFD_CLOEXEC, 0);
  }
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  // A stream bound to the terminal gets no pipe, and its Fd pair stays at -1.
  if (!o.terminal_in) makePipe(in_r, in_w);
  if (!o.terminal_out) makePipe(out_r, out_w);
  if (!o.terminal_err) makePipe(err_r, err_w);

  std::vector<std::string> args{program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = buildEnv(o, home);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Each standard stream gets either the slave or its own pipe end.
    execChild(program, o, o.terminal_in ? slave.fd : in_r.fd, o.terminal_out ? slave.fd : out_w.fd,
              o.terminal_err ? slave.fd : err_w.fd, use_tty ? slave.fd : -1, argv.data(),
              envp.data());
  }
  // Our copies of the child's ends must go, or we would never see end-of-file.
  slave.Close();
  in_r.Close();
  out_w.Close();
  err_w.Close();

  RunResult result;
  std::string pending_stdin = o.stdin_text;
  // An empty stdin_text closes the pipe at once, so the child reads end of file immediately.
  if (in_w.fd >= 0 && pending_stdin.empty()) in_w.Close();
  // Non-blocking, so a child that never reads cannot stall the loop.
  if (in_w.fd >= 0) fcntl(in_w.fd, F_SETFL, O_NONBLOCK);
  size_t next_typed = 0;
  size_t typed_from = 0;  // matches for the next entry start after the previous match
  std::string seen;       // stdout, stderr and terminal text in arrival order
  bool waiting_for_echo_off = false;

  auto type_ready = [&] {
    while (master.fd >= 0 && next_typed < o.typed.size()) {
      const auto& t = o.typed[next_typed];
      // An entry with empty after is typed at once; the search starts past the previous match, so
      // two entries waiting for "Password:" need two occurrences of it.
      size_t at = t.after.empty() ? typed_from : seen.find(t.after, typed_from);
      if (at == std::string::npos) return;
      if (t.echo_off) {
        // On Linux the master reports the terminal settings the program made on its side.
        struct termios tio;
        // While echo is still on, the entry waits and polling is shortened until the program turns
        // echo off.
        if (tcgetattr(master.fd, &tio) == 0 && (tio.c_lflag & ECHO) != 0) {
          waiting_for_echo_off = true;
          return;
        }
      }
      waiting_for_echo_off = false;
      typed_from = at + t.after.size();
      // Terminal input is short; a blocking write is fine.
      for (size_t off = 0; off < t.send.size();) {
        ssize_t n = write(master.fd, t.send.data() + off, t.send.size() - off);
        // A failed write drops the rest of this entry's text, but the entry still counts as typed.
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ++next_typed;
    }
  };

  bool signalled = false;
  auto signal_ready = [&] {
    // The signal trigger searches all text seen so far, not from typed_from, and fires at most
    // once.
    if (signalled || !o.signal_after || seen.find(o.signal_after->after) == std::string::npos) {
      return;
    }
    kill(pid, o.signal_after->signo);
    signalled = true;
  };

  Clock::time_point deadline = Clock::now() + o.timeout;
  char buf[65536];
  type_ready();
  signal_ready();
  // Only open output sources keep the loop going; pending stdin alone does not.
  while (out_r.fd >= 0 || err_r.fd >= 0 || master.fd >= 0) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Fd*, std::string*>> sources;
    auto watch = [&](Fd& f, std::string* sink) {
      if (f.fd < 0) return;
      fds.push_back({f.fd, POLLIN, 0});
      sources.emplace_back(&f, sink);
    };
    watch(out_r, &result.out);
    watch(err_r, &result.err);
    watch(master, &result.terminal);
    // stdin goes last, so the first sources.size() poll entries line up with sources and
    // fds.back() is stdin whenever it is open.
    if (in_w.fd >= 0) fds.push_back({in_w.fd, POLLOUT, 0});

    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // On timeout the loop ends with the child still running; the reaping loop below kills it.
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    // Echo changes raise no event, so look again soon while an entry waits for one.
    int wait_ms = waiting_for_echo_off ? std::min<int>(10, static_cast<int>(left.count()))
                                       : static_cast<int>(left.count());
    int n = poll(fds.data(), fds.size(), wait_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (size_t i = 0; i < sources.size(); ++i) {
      if (fds[i].revents == 0) continue;
      // Any event, including a hangup or error, leads to a read, which then returns 0 or fails and
      // closes the source.
      ssize_t got = read(sources[i].first->fd, buf, sizeof buf);
      if (got > 0) {
        sources[i].second->append(buf, static_cast<size_t>(got));
        seen.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file; a terminal master reports EIO once the last slave is closed.
        sources[i].first->Close();
      }
    }
    if (in_w.fd >= 0 && fds.back().revents != 0) {
      ssize_t put = write(in_w.fd, pending_stdin.data(), pending_stdin.size());
      if (put > 0) pending_stdin.erase(0, static_cast<size_t>(put));
      // A hard write error such as EPIPE discards the rest of the input.
      if (put < 0 && errno != EAGAIN && errno != EINTR) pending_stdin.clear();
      if (pending_stdin.empty()) in_w.Close();
    }
    type_ready();
    signal_ready();
  }
  // Closes stdin if the loop ended before all input was written.
  in_w.Close();

  int status = 0;
  // The child may still be running after its output closed; it is polled every 5 ms until the
  // deadline.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (result.timed_out || Clock::now() >= deadline) {
      result.timed_out = true;
      // The negative pid targets the process group setsid created, reaching the child's
      // descendants too.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // exit_code and signal keep their defaults unless the status reports that kind of ending.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  struct termios tio;
  // The duplicate kept before the loop still reads the terminal, reporting echo as the program
  // left it.
  if (settings.fd >= 0 && tcgetattr(settings.fd, &tio) == 0) {
    result.terminal_echo = (tio.c_lflag & ECHO) != 0;
  }
  return result;
}

}  // namespace tarn::testsupport
