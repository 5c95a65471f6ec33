/*
 * Builds the --debug trace. TracingTransport times each round trip with the Tracer's clock and
 * formats one summary line, plus the header lines at level 2. It hands the whole block to
 * Tracer::Write, which holds a mutex while writing and flushing. URLs go through RedactURL, then
 * have secret-looking query values replaced; header values are hidden by IsSecretHeader.
 */
#include "http/trace.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "http/url.h"

namespace tarn::http {

namespace {

// Whether a header or query parameter name says that its value is a credential.
bool mentionsSecret(std::string_view name) {
  std::string lower = ToLower(name);
  for (std::string_view word :
       {"token", "password", "passwd", "secret", "api-key", "apikey", "api_key"}) {
    // A substring match, so "x-auth-token" and "db_password" count, as does any name merely
    // containing "secret".
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// The query with the values of secret-looking parameters replaced.
std::string redactQuery(std::string_view query) {
  std::string out;
  for (const std::string& pair : Split(query, '&')) {
    if (!out.empty()) out += '&';
    size_t eq = pair.find('=');
    // Only pairs with "=" change: "access_token=abc" becomes "access_token=xxxxx", while a bare
    // "token" passes through.
    if (eq != std::string::npos && mentionsSecret(std::string_view(pair).substr(0, eq))) {
      out += pair.substr(0, eq + 1) + std::string(kRedacted);
    } else {
      out += pair;
    }
  }
  return out;
}

std::string elapsedText(std::chrono::steady_clock::duration d) {
  double ms = std::chrono::duration<double, std::milli>(d).count();
  // Below one second, milliseconds with one decimal (3.2ms); otherwise seconds with three (1250ms
  // gives 1.250s).
  if (ms < 1000) return fmt::format("{:.1f}ms", ms);
  return fmt::format("{:.3f}s", ms / 1000);
}

std::string headerLines(const Headers& headers, std::string_view direction) {
  std::string out;
  for (const auto& [name, value] : headers.Fields()) {
    out += fmt::format("debug:   {} {}: {}\n", direction, name,
                       IsSecretHeader(name) ? std::string(kRedacted) : value);
  }
  return out;
}

}  // namespace

Tracer::Tracer(int level, std::ostream* out, Clock now)
    : level_(level), out_(out), now_(std::move(now)) {}

void Tracer::Write(std::string_view text) const {
  std::lock_guard lock(mu_);
  *out_ << text;
  out_->flush();
}

bool IsSecretHeader(std::string_view name) {
  std::string lower = ToLower(name);
  if (lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
      lower == "set-cookie") {
    return true;
  }
  return mentionsSecret(lower);
}

std::string TraceURL(std::string_view url) {
  std::string text = RedactURL(url);
  size_t query = text.find('?');
  if (query == std::string::npos) return text;
  // The fragment is searched for only after "?" and kept verbatim, so only the query between them
  // is redacted.
  size_t fragment = text.find('#', query);
  size_t end = fragment == std::string::npos ? text.size() : fragment;
  return text.substr(0, query + 1) + redactQuery(text.substr(query + 1, end - query - 1)) +
         text.substr(end);
}

Result<Response> TracingTransport::RoundTrip(const Request& request) {
  auto start = tracer_->Now();
  // The exchange completes before anything is written, so one block holds both the request and its
  // outcome.
  Result<Response> response = base_->RoundTrip(request);
  std::string elapsed = elapsedText(tracer_->Now() - start);

  // A request with no method is traced as GET.
  const std::string& method = request.method.empty() ? std::string("GET") : request.method;
  std::string text = fmt::format("debug: {} {}", method, TraceURL(request.url));
  if (request.body) text += fmt::format(" ({} bytes)", request.body->size());
  if (response) {
    text +=
        fmt::format(" -> {} ({}, {} bytes)\n", response->status, elapsed, response->body.size());
  } else {
    text += fmt::format(" -> error: {} ({})\n", response.error().message(), elapsed);
  }
  if (tracer_->level() >= 2) {
    text += headerLines(request.headers, ">");
    if (response) text += headerLines(response->headers, "<");
  }
  tracer_->Write(text);
  return response;
}

ClientPtr WithTrace(ClientPtr client, std::shared_ptr<const Tracer> tracer) {
  // Without a tracer or a client, the client comes back unchanged; otherwise the new Client is
  // built from the traced transport alone.
  if (!tracer || !client) return client;
  return std::make_shared<const Client>(
      Client{std::make_shared<TracingTransport>(client->transport, std::move(tracer))});
}

}  // namespace tarn::http
