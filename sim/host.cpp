/*
 * Routes each request to the /_sim control endpoints, which skip the fault book and the request
 * log, or through at most one fault rule and then to the portal, identity, user or device service.
 * Handle may sleep for the fault's delay through pause, which Stop cuts short. It then uses the
 * fault's answer or dispatches normally, and marks half of the answer for cutting when close is
 * set. Each non-control request is appended to a bounded log, and user-service bodies are left out
 * of it.
 */
#include "sim/host.h"

#include "sim/portal.h"

namespace tarn::sim {

namespace {

// Beyond this many records, the oldest is dropped.
constexpr size_t kLogCapacity = 2000;
constexpr std::string_view kUsersPrefix = "/v1/users";
constexpr std::string_view kDevicesPrefix = "/v1/device_management";

const char* authName(AuthState s) {
  switch (s) {
    case AuthState::kMissing:
      return "missing";
    case AuthState::kInvalid:
      return "invalid";
    case AuthState::kExpired:
      return "expired";
    case AuthState::kValid:
      return "valid";
  }
  return "";
}

// Matches whole path segments: /v1/users and /v1/users/7 match /v1/users, but /v1/usersx does not.
bool hasPrefix(std::string_view path, std::string_view prefix) {
  return path.substr(0, prefix.size()) == prefix &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

}  // namespace

bool IsLoopback(std::string_view address) {
  if (address.substr(0, 7) == "::ffff:") address.remove_prefix(7);
  return address.substr(0, 4) == "127." || address == "::1";
}

Host::Host(HostConfig config, Machine machine, Clock clock)
    : config_(std::move(config)),
      clock_(clock),
      users_(config_.users, config_.tokens, clock),
      devices_(std::move(machine), config_.devices, clock),
      gateway_port_(config_.gateway_port) {
  for (const auto& rule : config_.faults) faults_.Add(rule);
}

void Host::Stop() {
  std::lock_guard lock(stop_mu_);
  stopping_ = true;
  stop_cv_.notify_all();
}

void Host::pause(int ms) {
  std::unique_lock lock(stop_mu_);
  // The predicate ends the wait as soon as Stop sets stopping_ and ignores spurious wakeups. After
  // Stop, every later pause returns at once.
  stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

Reply Host::Handle(const Request& request) {
  if (hasPrefix(request.path, "/_sim")) return control(request);
  AuthState auth = AuthState::kMissing;
  // Taking the fault spends one use of the rule even if the request later fails authentication.
  std::optional<FaultRule> fault = faults_.Take(request);
  Reply reply;
  // The delay comes before either answer, so a delay-only rule slows the real reply.
  if (fault && fault->delay_ms > 0) pause(fault->delay_ms);
  if (fault && fault->status != 0) {
    reply.status = fault->status;
    reply.body = fault->body;
    reply.content_type = fault->content_type;
    reply.headers = fault->headers;
    reply.repeat = fault->repeat;
  } else {
    reply = dispatch(request, auth);
  }
  if (fault && fault->close) {
    // Example: a 10-byte body with repeat 3 is cut after 15 bytes. Without a status, the cut
    // applies to the real answer.
    reply.close_after_bytes = static_cast<long>(reply.body.size() * reply.repeat / 2);
  }
  record(request, reply, auth);
  return reply;
}

Reply Host::dispatch(const Request& request, AuthState& auth) {
  // Requests on the portal listener go only to the portal file server, whatever their path.
  if (request.listener == Listener::kPortal) return ServePortal(config_.portal_root, request);
  if (request.listener == Listener::kIdentity) {
    if (request.path == "/" && request.method == "GET") {
      return IdentityReply(config_.identity, gateway_port_.load());
    }
    return ErrorReply(404, "NOT_FOUND", "not found");
  }
  if (hasPrefix(request.path, kUsersPrefix)) {
    auth = users_.Authenticate(request);
    // The path after the prefix is passed on, so /v1/users/login arrives as /login. The user
    // service is called in every auth state; auth is only kept for the log.
    return users_.Handle(request, std::string_view(request.path).substr(kUsersPrefix.size()));
  }
  if (hasPrefix(request.path, kDevicesPrefix)) {
    auth = users_.Authenticate(request);
    // Device routes need a valid token before the device service sees them.
    if (auth != AuthState::kValid) return UserService::Unauthorized(auth);
    auto segments = PathSegments(std::string_view(request.path).substr(kDevicesPrefix.size()));
    return devices_.Handle(request, segments);
  }
  return ErrorReply(404, "NOT_FOUND", "not found");
}

void Host::record(const Request& request, const Reply& reply, AuthState auth) {
  RequestRecord r;
  r.listener = ListenerName(request.listener);
  r.method = request.method;
  r.path = request.path;
  // Pairs are joined with & without escaping, in the query container's iteration order.
  for (const auto& [k, v] : request.query) {
    if (!r.query.empty()) r.query += "&";
    r.query += k + "=" + v;
  }
  r.status = reply.status;
  r.content_type = request.Header("Content-Type");
  r.idempotency_key = request.Header("Idempotency-Key");
  r.auth = authName(auth);
  // Only whether the Bearer scheme was used is kept, never the token itself.
  r.bearer = request.Header("Authorization").starts_with("Bearer ");
  // The user service's bodies carry passwords and refresh tokens.
  if (!hasPrefix(request.path, kUsersPrefix)) r.body = request.body;
  std::lock_guard lock(log_mu_);
  log_.push_back(std::move(r));
  // Example: the 2001st record pushes out the first.
  if (log_.size() > kLogCapacity) log_.pop_front();
}

}  // namespace tarn::sim
