/*
 * Starts a program in the background and keeps watching it. Start spawns the program with standard
 * input from /dev/null, and standard output and error both going into a truncated log file. Its
 * environment holds only PATH and the given map. Log rereads the whole file on every call, and
 * WaitForLog polls it every 20 ms. Stop sends SIGTERM, waits up to 5 s, then sends SIGKILL and
 * remembers the status, so later calls and the destructor return that status without signalling
 * again.
 */
#include "tests/support/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarn::testsupport {

Result<std::unique_ptr<BackgroundProcess>> BackgroundProcess::Start(
    std::vector<std::string> argv, const std::map<std::string, std::string>& env,
    const std::string& log_path) {
  std::unique_ptr<BackgroundProcess> process(new BackgroundProcess());
  process->log_path_ = log_path;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Runs after fd 1 is opened on the log, so standard error shares that open file and both streams
  // interleave in one log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  // argv is taken by value, so these pointers stay valid until posix_spawnp has copied them.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  const char* path = std::getenv("PATH");
  // When the test runner has no PATH, the child still gets one.
  env_text.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  int rc = posix_spawnp(&process->pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp reports failure through its return value. pid_ then stays -1, so the destructor's
  // Stop returns at once.
  if (rc != 0) return Fail(Error("cannot start " + argv[0]));
  return process;
}

std::string BackgroundProcess::Log() const {
  std::ifstream in(log_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool BackgroundProcess::WaitForLog(const std::string& text,
                                   std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (Log().find(text) != std::string::npos) return true;
    // WNOHANG returns the pid only once the child has ended. At that point the text can no longer
    // appear, so waiting stops early.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int BackgroundProcess::Stop() {
  // pid_ is -1 both when the process never started and after an earlier Stop.
  if (pid_ <= 0) return status_;
  kill(pid_, SIGTERM);
  int status = 0;
  // 250 polls of 20 ms make the 5 s grace period.
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A program killed by SIGTERM reports -1. One that catches the signal and exits 0 reports 0.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  // Waits without WNOHANG, since SIGKILL cannot be caught.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  status_ = -1;
  return status_;
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

}  // namespace tarn::testsupport
