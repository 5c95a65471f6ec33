/*
 * Launches the tarn-sim binary as a child, learns its listening ports from the first line it
 * writes to stdout, and talks to it over HTTP. Start builds argv from SimOptions, sends stdout to
 * a pipe and stderr to a temporary file, then parses that banner line. Stop signals and reaps the
 * child; Start's failure paths and the destructor both call it. Login goes to the gateway port,
 * while Control and every helper built on it go to the identity port when one was announced and to
 * the gateway port otherwise.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// Passed to posix_spawn so the simulator inherits the test's environment.
extern char** environ;

namespace tarn::testsupport {

namespace {

// Upper bound on the wait for the banner line.
constexpr auto kStartTimeout = std::chrono::seconds(10);

// Reads one line from fd, waiting at most until deadline.
Result<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is recomputed on every pass, so neither interrupts nor many single-byte
    // reads can stretch the wait past the deadline.
    if (left.count() <= 0) return Fail("tarn-sim did not announce its ports in time");
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll timeout loops back to the deadline check above, which then fails.
    if (ready <= 0) continue;
    char c;
    // One byte at a time, so nothing after the newline is taken from the pipe.
    ssize_t n = read(fd, &c, 1);
    // A read of 0 means every writer closed stdout, usually because the child exited.
    if (n <= 0) return Fail("tarn-sim exited before it listened");
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace

Result<std::unique_ptr<SimProcess>> SimProcess::Start(SimOptions options) {
  // The constructor is private, hence new instead of make_unique.
  std::unique_ptr<SimProcess> sim(new SimProcess());
  sim->options_ = std::move(options);
  const SimOptions& o = sim->options_;

  std::vector<std::string> args = {TARN_SIM_BIN, "--address", o.address, "--port",
                                   std::to_string(o.port)};
  // Portal mode replaces the identity port, user and password options.
  if (!o.portal.empty()) {
    args.insert(args.end(), {"--portal", o.portal});
  } else {
    args.insert(args.end(), {"--identity-port", std::to_string(o.identity_port)});
    if (!o.user.empty()) args.insert(args.end(), {"--user", o.user, "--password", o.password});
  }
  args.insert(args.end(), o.args.begin(), o.args.end());

  int out[2];
  // Close-on-exec keeps the original pipe descriptors out of the child; the dup2 onto stdout gives
  // it a copy without that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return Fail(Error::FromErrno("pipe", errno));
  char stderr_template[] = "/tmp/tarn-sim-stderr-XXXXXX";
  // A file rather than a pipe, so nobody has to drain stderr while the test runs and Stderr can
  // read it at any time.
  int err_fd = mkstemp(stderr_template);
  if (err_fd < 0) return Fail(Error::FromErrno("mkstemp", errno));
  sim->stderr_path_ = stderr_template;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&sim->pid_, TARN_SIM_BIN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the child's ends; otherwise readLine would never see end of
  // file if the child died.
  close(out[1]);
  close(err_fd);
  if (rc != 0) {
    close(out[0]);
    sim->pid_ = -1;
    // posix_spawn returns its error number instead of setting errno.
    return Fail(Error::FromErrno("starting " TARN_SIM_BIN, rc));
  }
  sim->stdout_fd_ = out[0];

  auto line = readLine(out[0], std::chrono::steady_clock::now() + kStartTimeout);
  if (!line) {
    sim->Stop();
    // The simulator's stderr is included so a failed start shows its diagnostics.
    return Fail(Error::Format("{}: {}", line.error().message(), sim->Stderr()));
  }
  static const std::regex kIdentity(R"(identity on http://[^:]+:(\d+))");
  static const std::regex kGateway(R"((gateway|portal) on http://[^:]+:(\d+))");
  std::smatch m;
  if (std::regex_search(*line, m, kIdentity)) sim->identity_port_ = std::stoi(m[1]);
  // Either "gateway" or "portal" must appear; m is reused here, so the identity match must be read
  // before this search.
  if (!std::regex_search(*line, m, kGateway)) {
    sim->Stop();
    return Fail(Error::Format("unexpected banner from tarn-sim: {}", *line));
  }
  // Group 2 holds the port, since group 1 captures the word gateway or portal.
  sim->gateway_port_ = std::stoi(m[2]);
  return sim;
}

SimProcess::~SimProcess() {
  Stop();
  // Removed only after Stop, so the file outlives the child that writes to it.
  if (!stderr_path_.empty()) unlink(stderr_path_.c_str());
}

int SimProcess::Stop() {
  // After a first Stop pid_ is -1, so a second call just returns the saved status.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool reaped = false;
    // 500 checks 10 ms apart allow about 5 seconds before SIGKILL.
    for (int i = 0; i < 500 && !reaped; ++i) {
      reaped = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    // A child killed by a signal gives -1.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
  return exit_status_;
}

std::string SimProcess::Stderr() const {
  std::ifstream in(stderr_path_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SimProcess::GatewayURL() const {
  return "http://" + options_.address + ":" + std::to_string(gateway_port_);
}

std::string SimProcess::IdentityURL() const {
  return "http://" + options_.address + ":" + std::to_string(identity_port_);
}

Result<std::string> SimProcess::Login() const {
  // Login uses the gateway port, never the identity port.
  httplib::Client client(options_.address, gateway_port_);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  nlohmann::json body = {{"username", options_.user}, {"password", options_.password}};
  auto res = client.Post("/v1/users/login", body.dump(), "application/json");
  if (!res) return Fail("login: no answer from tarn-sim");
  if (res->status != 200) return Fail(Error::Format("login: status {}", res->status));
  auto doc = nlohmann::json::parse(res->body, nullptr, false);
  if (doc.is_discarded()) return Fail("login: answer is not JSON");
  // Returns data.token.access_token, or an empty string when that object lacks the key.
  return doc["data"]["token"].value("access_token", "");
}

Result<nlohmann::json> SimProcess::Control(const std::string& method, const std::string& path,
                                           const nlohmann::json& body) const {
  // identity_port_ is 0 when the banner named none, so the gateway takes the control calls.
  int port = identity_port_ != 0 ? identity_port_ : gateway_port_;
  httplib::Client client(options_.address, port);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  // A null body sends empty text.
  std::string text = body.is_null() ? "" : body.dump();
  // Any method other than GET or DELETE is sent as a POST.
  httplib::Result res = method == "GET"      ? client.Get(path)
                        : method == "DELETE" ? client.Delete(path)
                                             : client.Post(path, text, "application/json");
  if (!res) return Fail(Error::Format("{} {}: no answer from tarn-sim", method, path));
  // Parsing without exceptions: invalid JSON yields a discarded value instead of throwing.
  auto doc = nlohmann::json::parse(res->body, nullptr, false);
  if (res->status >= 400) {
    // The error uses the "message" field when the answer is a JSON object, and the raw body
    // otherwise.
    std::string message = doc.is_object() ? doc.value("message", res->body) : res->body;
    return Fail(Error::Format("{} {}: {} {}", method, path, res->status, message));
  }
  // A successful answer that is not a JSON object yields a null json value.
  if (doc.is_discarded() || !doc.is_object()) return nlohmann::json();
  return doc.value("data", nlohmann::json());
}

Result<void> SimProcess::InjectFault(const nlohmann::json& rule) const {
  auto r = Control("POST", "/_sim/faults", rule);
  return r ? Ok() : Fail(r.error());
}

Result<void> SimProcess::ClearFaults() const {
  auto r = Control("DELETE", "/_sim/faults");
  return r ? Ok() : Fail(r.error());
}

Result<void> SimProcess::ExpireTokens(bool refresh_too) const {
  auto r = Control("POST", "/_sim/tokens/expire", {{"refresh", refresh_too}});
  return r ? Ok() : Fail(r.error());
}

Result<void> SimProcess::MoveGateway(int port) {
  auto r = Control("POST", "/_sim/gateway", {{"port", port}});
  if (!r) return Fail(r.error());
  // The port the simulator reports wins over the requested one, and later GatewayURL and Login
  // calls follow it.
  gateway_port_ = r->value("gateway_port", port);
  return Ok();
}

Result<nlohmann::json> SimProcess::Requests() const { return Control("GET", "/_sim/requests"); }

Result<void> SimProcess::ClearRequests() const {
  auto r = Control("DELETE", "/_sim/requests");
  return r ? Ok() : Fail(r.error());
}

Result<void> SimProcess::SetDeviceState(const std::string& id, const std::string& state) const {
  auto r = Control("POST", "/_sim/devices/" + id + "/state", {{"state", state}});
  return r ? Ok() : Fail(r.error());
}

}  // namespace tarn::testsupport
