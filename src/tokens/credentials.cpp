/*
 * Performs the two exchanges with a host's user service and reads their answers: credentials for
 * tokens, and a refresh token for new ones. Each exchange builds a user-service client at host +
 * "/v1/users" from the injected client factory and sends one request. It turns a 3xx answer with a
 * Location header into an error, and only then looks at the status. A 200 body is unwrapped from
 * an optional "data" envelope and decoded into one of the record shapes declared here. Any other
 * answer becomes an error built from the service's top-level "message" or from the status text.
 */
#include "tokens/credentials.h"

#include "api/codec/json_codec.h"
#include "api/user_service/client.h"
#include "config/token_store.h"
#include "http/transport.h"

namespace tarn::tokens {

namespace codec = api::codec;

// The shapes of the user service's answers, as read here.
struct TokenTriple {
  std::string AccessToken;
  std::string RefreshToken;
  int64_t ExpiresAt = 0;
};
// All three members are declared Required, so a payload that lacks one of them does not decode as
// this shape. ExtractRefreshTokens then gives nullopt for it.
constexpr auto JSONMembers(codec::Tag<TokenTriple>) {
  using R = TokenTriple;
  return codec::Record<R>("token", codec::Required("access_token", &R::AccessToken),
                          codec::Required("refresh_token", &R::RefreshToken),
                          codec::Required("expires_at", &R::ExpiresAt));
}

// The login's full form: the triple nested one level down, under "token".
struct FullLoginForm {
  TokenTriple Token;
};
constexpr auto JSONMembers(codec::Tag<FullLoginForm>) {
  return codec::Record<FullLoginForm>("login", codec::Required("token", &FullLoginForm::Token));
}

// Shares the key "token" with FullLoginForm but holds a text instead of an object.
// extractLoginTokens can therefore try the full form first and fall back to this one.
struct BareLoginForm {
  std::string Token;
};
constexpr auto JSONMembers(codec::Tag<BareLoginForm>) {
  return codec::Record<BareLoginForm>("login", codec::Required("token", &BareLoginForm::Token));
}

// Read by loginError from the raw body, not from the unwrapped payload, so only a top-level
// "message" counts.
struct ErrorMessage {
  std::string Message;
};
constexpr auto JSONMembers(codec::Tag<ErrorMessage>) {
  return codec::Record<ErrorMessage>("error", codec::Required("message", &ErrorMessage::Message));
}

namespace {

// A fresh client is built for every exchange. clients(insecure) picks the base HTTP client for the
// TLS setting, so the insecure flag decides the transport and not the URL.
Result<api::user_service::Client> userServiceClient(const http::NewClientFunc& clients,
                                                    const std::string& host, bool insecure) {
  return api::user_service::NewClient(host + "/v1/users",
                                      {api::user_service::WithHTTPClient(clients(insecure))});
}

// Credentials and refresh tokens go to the host the user named and nowhere else: the requests
// do not follow redirects, and a redirect is the exchange's failure.
std::optional<Error> redirected(const http::Response& response) {
  // Only a 3xx status that also carries a Location header counts as a redirect. A 3xx without one
  // falls through to the caller's status check, where anything but 200 becomes a loginError.
  if (response.status_code < 300 || response.status_code > 399 ||
      !response.headers.Find("Location")) {
    return std::nullopt;
  }
  return Error::Format("refusing to follow a redirect ({}) with credentials", response.status);
}

}  // namespace

// For example, {"data":{"token":"t"}} gives {"token":"t"}, re-serialised from the parsed value.
// Text that is not JSON, a JSON array, or {"data":null} comes back unchanged, so the decoders see
// the original text and fail on it themselves.
std::string unwrapDataEnvelope(std::string_view body) {
  auto parsed = codec::ParseJSONText(body);
  if (!parsed || !parsed->is_object()) return std::string(body);
  auto it = parsed->find("data");
  if (it == parsed->end() || it->is_null()) return std::string(body);
  return it->dump();
}

// Keeps an answer's 0 as the zero Time, so a missing expiry reads as unknown rather than as the
// epoch.
Time unixOrZero(int64_t seconds) { return seconds == 0 ? Time{} : Time::FromUnix(seconds); }

// The fake host's answer {"data":{"token":{access_token,...}}} unwraps to {"token":{...}} and
// matches the full form. {"token":"abc"} fails the full form and yields access token "abc" with an
// empty refresh token and zero expiry. An empty access token in either form counts as no token.
std::optional<RefreshedTokens> extractLoginTokens(std::string_view body) {
  std::string payload = unwrapDataEnvelope(body);
  if (auto full = codec::FromJSONText<FullLoginForm>(payload);
      full && !full->Token.AccessToken.empty()) {
    return RefreshedTokens{full->Token.AccessToken, full->Token.RefreshToken,
                           unixOrZero(full->Token.ExpiresAt)};
  }
  if (auto bare = codec::FromJSONText<BareLoginForm>(payload); bare && !bare->Token.empty()) {
    return RefreshedTokens{bare->Token, "", Time{}};
  }
  return std::nullopt;
}

// Unlike the login, there is no fallback to the bare form: the triple must sit at the top of the
// payload, and an empty access token gives nullopt.
std::optional<RefreshedTokens> ExtractRefreshTokens(std::string_view body) {
  auto tokens = codec::FromJSONText<TokenTriple>(unwrapDataEnvelope(body));
  if (!tokens || tokens->AccessToken.empty()) return std::nullopt;
  return RefreshedTokens{tokens->AccessToken, tokens->RefreshToken, unixOrZero(tokens->ExpiresAt)};
}

// For example, a 401 body {"code":"UNAUTHORIZED","message":"invalid credentials"} gives the error
// "invalid credentials". An empty or unparsable body, or an empty message, gives "login failed: "
// followed by the status text.
Error loginError(std::string_view status, std::string_view body) {
  auto message = codec::FromJSONText<ErrorMessage>(body);
  if (!message || message->Message.empty()) {
    return Error::Format("login failed: {}", status);
  }
  return Error(message->Message);
}

// A 200 whose body yields no token is not reported separately. It falls through to loginError
// along with every non-200 status, so its error is the body's message or "login failed: <status
// text>".
Result<RefreshedTokens> exchangeCredentials(const http::NewClientFunc& clients,
                                            const http::Context& ctx, const std::string& host,
                                            const std::string& username,
                                            const std::string& password, bool insecure) {
  auto client = userServiceClient(clients, host, insecure);
  if (!client) return Fail(client.error());
  auto response = client->LoginUser(ctx, {.Password = password, .Username = username});
  if (!response) return Fail(response.error());
  if (auto refused = redirected(*response)) return Fail(std::move(*refused));
  if (response->status_code == 200) {
    if (auto tokens = extractLoginTokens(response->body)) return *tokens;
  }
  return Fail(loginError(response->status, response->body));
}

Result<RefreshedTokens> RefreshToken(const http::NewClientFunc& clients, const http::Context& ctx,
                                     const std::string& host, const std::string& refresh_token,
                                     bool insecure) {
  auto client = userServiceClient(clients, host, insecure);
  if (!client) return Fail(client.error());
  auto response = client->RefreshUserToken(ctx, {.RefreshToken = refresh_token});
  if (!response) return Fail(response.error());
  if (auto refused = redirected(*response)) return Fail(std::move(*refused));
  // Every non-200 status is an error here, and the check comes after the redirect check, so a
  // followed-looking 3xx never reaches it.
  if (response->status_code != 200) {
    Error refused = loginError(response->status, response->body);
    // The host turned the refresh token down (rather than failing to answer): only a new login
    // helps, which the caller may say.
    bool rejected = response->status_code == 400 || response->status_code == 401 ||
                    response->status_code == 403;
    // The message is kept, and only the kind changes: 400, 401 and 403 get
    // config::RefreshTokenRejected. A 500, say, stays a plain error, so callers can tell a refused
    // token from a host that failed to answer.
    if (rejected) return Fail(Error(refused.message(), config::RefreshTokenRejected()));
    return Fail(std::move(refused));
  }
  auto tokens = ExtractRefreshTokens(response->body);
  // A 200 whose payload is not a top-level triple with a non-empty access token.
  if (!tokens) return Fail("unrecognized refresh response");
  return *tokens;
}

}  // namespace tarn::tokens
