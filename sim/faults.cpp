/*
 * Turns JSON fault rules into checked FaultRule values, matches requests against them with a glob
 * whose only wildcard is `*`, and keeps the active rules in a mutex-guarded FaultBook.
 * ParseFaultRule reads the route shorthand first and then lets explicit fields override it, and
 * refuses rules that are out of range or would change nothing. Take walks the rules in the order
 * they were added. It skips those whose listener, method, path or Idempotency-Key check excludes
 * the request, returns a copy of the first match and spends one use of it.
 */
#include "sim/faults.h"

namespace tarn::sim {

using nlohmann::json;

// Status, body, content type and repeat are written only when status is set, and repeat only when
// it is not 1, so a pure delay or close rule shows no answer fields; headers and keys_seen are
// never written.
json FaultRule::ToJson() const {
  json doc = {{"listener", listener}, {"method", method},     {"path", path},
              {"count", count},       {"delay_ms", delay_ms}, {"close", close}};
  if (status != 0) {
    doc["status"] = status;
    doc["body"] = body;
    doc["content_type"] = content_type;
    if (repeat != 1) doc["repeat"] = repeat;
  }
  if (once_per_key) doc["once_per_key"] = true;
  return doc;
}

Result<FaultRule> ParseFaultRule(const json& doc) {
  if (!doc.is_object()) return Fail("fault rule must be a JSON object");
  FaultRule rule;
  try {
    // The route is read before the explicit fields, so "route": "GET /a" with "path": "/b" ends as
    // method GET and path /b. Text without a space sets only the path.
    if (auto route = doc.find("route"); route != doc.end()) {
      std::string text = route->get<std::string>();
      auto space = text.find(' ');
      if (space == std::string::npos) {
        rule.path = text;
      } else {
        rule.method = text.substr(0, space);
        rule.path = text.substr(space + 1);
      }
    }
    // Absent fields keep their defaults. A field of the wrong JSON type makes value() throw, and
    // the catch below turns that into a Fail.
    rule.listener = doc.value("listener", rule.listener);
    rule.method = doc.value("method", rule.method);
    rule.path = doc.value("path", rule.path);
    rule.count = doc.value("count", rule.count);
    rule.status = doc.value("status", rule.status);
    rule.body = doc.value("body", rule.body);
    rule.content_type = doc.value("content_type", rule.content_type);
    rule.delay_ms = doc.value("delay_ms", rule.delay_ms);
    rule.close = doc.value("close", rule.close);
    rule.repeat = doc.value("repeat", rule.repeat);
    rule.once_per_key = doc.value("once_per_key", rule.once_per_key);
    if (auto headers = doc.find("headers"); headers != doc.end()) {
      for (auto it = headers->begin(); it != headers->end(); ++it) {
        rule.headers.emplace_back(it.key(), it->get<std::string>());
      }
    }
  } catch (const json::exception& e) {
    return Fail(Error::Format("invalid fault rule: {}", e.what()));
  }
  if (rule.listener != "any" && rule.listener != "identity" && rule.listener != "gateway" &&
      rule.listener != "portal") {
    return Fail("listener must be any, identity, gateway or portal");
  }
  if (rule.status != 0 && (rule.status < 100 || rule.status > 599)) {
    return Fail("status must be between 100 and 599");
  }
  if (rule.delay_ms < 0 || rule.delay_ms > 600000) return Fail("delay_ms must be 0..600000");
  // 4 GiB of answer is more than any test needs and still bounded.
  if (rule.repeat < 1 || static_cast<uint64_t>(rule.repeat) * rule.body.size() > (4ULL << 30)) {
    return Fail("repeat must be at least 1 and the repeated body at most 4 GiB");
  }
  if (rule.count == 0) return Fail("count must not be 0 (negative means every request)");
  // A rule without status, delay or close would leave the answer untouched, so it is refused.
  if (rule.status == 0 && rule.delay_ms == 0 && !rule.close) {
    return Fail("a fault needs a status, a delay_ms or close");
  }
  return rule;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void FaultBook::Add(FaultRule rule) {
  std::lock_guard lock(mu_);
  rules_.push_back(std::move(rule));
}

void FaultBook::Clear() {
  std::lock_guard lock(mu_);
  rules_.clear();
}

std::optional<FaultRule> FaultBook::Take(const Request& request) {
  std::lock_guard lock(mu_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    // A rule bound to one listener is skipped for requests on any other.
    if (it->listener != "any" && it->listener != ListenerName(request.listener)) continue;
    if (it->method != "*" && it->method != request.method) continue;
    if (!GlobMatch(it->path, request.path)) continue;
    if (it->once_per_key) {
      std::string key = request.Header("Idempotency-Key");
      // An empty key is never recorded, so requests without the header always match. A key already
      // seen skips this rule and lets later rules be tried. Keys stay on the stored rule until it
      // is erased.
      if (!key.empty() && !it->keys_seen.insert(key).second) continue;
    }
    // The copy is made before the decrement. A negative count is never decremented, so such a rule
    // stays until Clear.
    FaultRule taken = *it;
    if (it->count > 0 && --it->count == 0) rules_.erase(it);
    return taken;
  }
  return std::nullopt;
}

json FaultBook::ToJson() const {
  std::lock_guard lock(mu_);
  json list = json::array();
  for (const auto& r : rules_) list.push_back(r.ToJson());
  return list;
}

}  // namespace tarn::sim
