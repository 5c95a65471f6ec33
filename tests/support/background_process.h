#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"

namespace tarn::testsupport {

// A long-running program started for a test (the exporter, a Prometheus server): its standard
// output and error go to a file, its environment is exactly the one given (plus PATH). The
// destructor stops it with SIGTERM, then SIGKILL.
class BackgroundProcess {
 public:
  static Result<std::unique_ptr<BackgroundProcess>> Start(
      std::vector<std::string> argv, const std::map<std::string, std::string>& env,
      const std::string& log_path);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Waits until the log holds text, at most timeout; false when it did not appear or the
  // program ended first.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const;
  std::string Log() const;
  // SIGTERM, up to 5 s, then SIGKILL; the exit status, or -1 when a signal ended it.
  int Stop();

 private:
  BackgroundProcess() = default;
  pid_t pid_ = -1;
  std::string log_path_;
  int status_ = -1;
};

}  // namespace tarn::testsupport
