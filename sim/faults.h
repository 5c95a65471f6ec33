#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "sim/wire.h"

namespace tarn::sim {

// One injected misbehaviour. It applies to requests whose listener, method and path match;
// `*` in the path pattern matches any run of characters (the pattern is compared with the raw
// path, without the query). The next `count` matching requests (every one when count < 0) are
// delayed by delay_ms, then, when status is set, answered with status, body and content type
// instead of the real answer (the body sent repeat times in a row, so a rule of a few bytes can
// make an answer of any size), and, when close is set, cut off halfway through the body.
// With once_per_key, a request is matched only the first time its Idempotency-Key is seen by the
// rule, so a client that repeats a submission with the same key gets the whole answer.
struct FaultRule {
  std::string listener = "any";  // "any", "identity", "gateway" or "portal"
  std::string method = "*";
  std::string path = "*";
  int count = 1;
  int status = 0;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;
  bool close = false;
  int64_t repeat = 1;
  bool once_per_key = false;
  std::set<std::string> keys_seen;

  nlohmann::json ToJson() const;
};

// Reads a rule from its JSON form. "route": "GET /v1/..." may stand for method and path.
Result<FaultRule> ParseFaultRule(const nlohmann::json& doc);

// Glob match with `*` as the only wildcard.
bool GlobMatch(std::string_view pattern, std::string_view text);

// The active rules, consulted in the order they were added. Thread-safe.
class FaultBook {
 public:
  void Add(FaultRule rule);
  void Clear();
  // The first rule matching the request, with one use consumed; spent rules are dropped.
  std::optional<FaultRule> Take(const Request& request);
  nlohmann::json ToJson() const;

 private:
  mutable std::mutex mu_;
  std::vector<FaultRule> rules_;
};

}  // namespace tarn::sim
