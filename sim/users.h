#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/wire.h"

namespace tarn::sim {

struct UserAccount {
  std::string username;
  std::string password;
  std::string role = "admin";
};

struct TokenPolicy {
  int64_t access_seconds = 3600;
  int64_t refresh_seconds = 86400;
};

// Outcome of checking a request's credentials.
enum class AuthState { kMissing, kInvalid, kExpired, kValid };

// The user service under /v1/users: logins, token renewal and the current user. Access and
// refresh tokens are random, expire after the policy's lifetimes, and a refresh token is
// spent when used (the answer carries a new one). Thread-safe.
class UserService {
 public:
  using TokenSource = std::function<std::string()>;

  UserService(std::vector<UserAccount> accounts, TokenPolicy policy, Clock clock,
              TokenSource tokens = RandomToken);

  // Answers a request under /v1/users; path is the part after "/v1/users".
  Reply Handle(const Request& request, std::string_view path);

  // Checks the request's "Authorization" header (the bare token or "Bearer <token>").
  AuthState Authenticate(const Request& request) const;
  // The 401 answer for a request that did not authenticate.
  static Reply Unauthorized(AuthState state);

  // Makes every issued access token (and with refresh_too every refresh token) expired.
  void ExpireAll(bool refresh_too);

  // 32 bytes from the system's random source as 64 lower-case hexadecimal digits.
  static std::string RandomToken();

 private:
  struct Grant {
    std::string username;
    Nanos expires_at;
  };

  Reply login(const Request& request);
  Reply refresh(const Request& request);
  Reply current(const Request& request) const;
  // Issues a fresh access and refresh token pair; the caller holds mu_.
  nlohmann::json issue(const std::string& username);

  std::vector<UserAccount> accounts_;
  TokenPolicy policy_;
  Clock clock_;
  TokenSource tokens_;
  mutable std::mutex mu_;
  std::map<std::string, Grant> access_;
  std::map<std::string, Grant> refresh_;
};

// The token of an "Authorization" header value, without a "Bearer " prefix.
std::string BearerToken(std::string_view header);

}  // namespace tarn::sim
