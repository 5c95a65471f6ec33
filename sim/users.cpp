/*
 * Handles login, token refresh and current-user lookup against a fixed list of accounts. issue()
 * mints an access and a refresh token from the injected token source and records each with its
 * expiry in maps guarded by mu_. Authenticate classifies a request's bearer token against those
 * maps using the injected clock. A refresh token works once: it is erased before the new pair is
 * issued.
 */
#include "sim/users.h"

#include <fmt/format.h>

#include <random>

namespace tarn::sim {

namespace {

// Reads a JSON object body; absent members read as empty strings.
bool readObject(const std::string& body, nlohmann::json& out) {
  // Parsing with exceptions off gives a discarded value for bad JSON, so malformed text and
  // non-object JSON both return false.
  out = nlohmann::json::parse(body, nullptr, false);
  return !out.is_discarded() && out.is_object();
}

std::string stringMember(const nlohmann::json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Strips the prefix only when something follows it: "Bearer abc" gives abc, while "abc" or exactly
// "Bearer " is returned unchanged.
std::string BearerToken(std::string_view header) {
  constexpr std::string_view kBearer = "Bearer ";
  if (header.size() > kBearer.size() && header.substr(0, kBearer.size()) == kBearer) {
    header.remove_prefix(kBearer.size());
  }
  return std::string(header);
}

UserService::UserService(std::vector<UserAccount> accounts, TokenPolicy policy, Clock clock,
                         TokenSource tokens)
    : accounts_(std::move(accounts)),
      policy_(policy),
      clock_(std::move(clock)),
      tokens_(std::move(tokens)) {}

// Eight draws, each zero-padded to at least eight hex digits, joined into one string.
std::string UserService::RandomToken() {
  std::random_device device;
  std::string out;
  for (int i = 0; i < 8; ++i) out += fmt::format("{:08x}", device());
  return out;
}

// A known path with the wrong method gets 405; any other path gets 404.
Reply UserService::Handle(const Request& request, std::string_view path) {
  if (path == "/login" && request.method == "POST") return login(request);
  if (path == "/refresh" && request.method == "POST") return refresh(request);
  if (path == "/current" && request.method == "GET") return current(request);
  if (path == "/login" || path == "/refresh" || path == "/current") {
    return ErrorReply(405, "METHOD_NOT_ALLOWED", "method not allowed");
  }
  return ErrorReply(404, "NOT_FOUND", "no such route");
}

AuthState UserService::Authenticate(const Request& request) const {
  std::string header = request.Header("Authorization");
  if (header.empty()) return AuthState::kMissing;
  std::string token = BearerToken(header);
  std::lock_guard lock(mu_);
  auto it = access_.find(token);
  if (it == access_.end()) return AuthState::kInvalid;
  // A token is valid only strictly before its expiry. At or after it the token is expired rather
  // than invalid, because it stays in the map.
  return clock_() < it->second.expires_at ? AuthState::kValid : AuthState::kExpired;
}

Reply UserService::Unauthorized(AuthState state) {
  switch (state) {
    case AuthState::kMissing:
      return ErrorReply(401, "UNAUTHORIZED", "missing access token");
    case AuthState::kExpired:
      return ErrorReply(401, "UNAUTHORIZED", "access token expired");
    default:
      return ErrorReply(401, "UNAUTHORIZED", "invalid access token");
  }
}

// Pulls each expiry down to now without removing tokens, so later checks report them as expired
// rather than unknown; earlier expiries are kept.
void UserService::ExpireAll(bool refresh_too) {
  std::lock_guard lock(mu_);
  Nanos now = clock_();
  for (auto& [token, grant] : access_) grant.expires_at = std::min(grant.expires_at, now);
  if (refresh_too) {
    for (auto& [token, grant] : refresh_) grant.expires_at = std::min(grant.expires_at, now);
  }
}

// Both callers hold mu_ while calling this, since it writes both maps. expires_at is reported in
// whole seconds of the clock.
nlohmann::json UserService::issue(const std::string& username) {
  Nanos now = clock_();
  Nanos access_expiry = now + policy_.access_seconds * kSecond;
  std::string access = tokens_();
  std::string refresh = tokens_();
  access_[access] = Grant{username, access_expiry};
  refresh_[refresh] = Grant{username, now + policy_.refresh_seconds * kSecond};
  return {{"access_token", access},
          {"refresh_token", refresh},
          {"expires_at", access_expiry / kSecond}};
}

Reply UserService::login(const Request& request) {
  nlohmann::json body;
  if (!readObject(request.body, body)) {
    return ErrorReply(400, "INVALID_ARGUMENT", "request body must be a JSON object");
  }
  std::string username = stringMember(body, "username");
  std::string password = stringMember(body, "password");
  // An empty username never matches; the first account with equal username and password wins.
  for (const auto& account : accounts_) {
    if (!username.empty() && account.username == username && account.password == password) {
      std::lock_guard lock(mu_);
      nlohmann::json user = {{"username", account.username}, {"role", account.role}};
      return DataReply(200, {{"token", issue(account.username)}, {"user", user}});
    }
  }
  return ErrorReply(401, "UNAUTHORIZED", "invalid credentials");
}

Reply UserService::refresh(const Request& request) {
  nlohmann::json body;
  if (!readObject(request.body, body)) {
    return ErrorReply(400, "INVALID_ARGUMENT", "request body must be a JSON object");
  }
  std::string token = stringMember(body, "refresh_token");
  std::lock_guard lock(mu_);
  auto it = refresh_.find(token);
  if (token.empty() || it == refresh_.end()) {
    return ErrorReply(401, "UNAUTHORIZED", "invalid refresh token");
  }
  // An expired refresh token is removed, so a second try reports it as invalid.
  if (clock_() >= it->second.expires_at) {
    refresh_.erase(it);
    return ErrorReply(401, "UNAUTHORIZED", "refresh token expired");
  }
  std::string username = it->second.username;
  refresh_.erase(it);
  return DataReply(200, issue(username));
}

Reply UserService::current(const Request& request) const {
  AuthState state = Authenticate(request);
  if (state != AuthState::kValid) return Unauthorized(state);
  std::string token = BearerToken(request.Header("Authorization"));
  std::lock_guard lock(mu_);
  const std::string& username = access_.at(token).username;
  // If no account has that name, only the username is returned.
  for (const auto& account : accounts_) {
    if (account.username == username) {
      return DataReply(200, {{"username", account.username}, {"role", account.role}});
    }
  }
  return DataReply(200, {{"username", username}});
}

}  // namespace tarn::sim
