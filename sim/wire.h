#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::sim {

// Which listener a request arrived on.
enum class Listener { kIdentity, kGateway, kPortal };

// The listener's name as fault rules and the request log spell it: "identity", "gateway" or
// "portal".
const char* ListenerName(Listener l);

// Case-insensitive ordering for header names.
struct HeaderLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// One HTTP request as the simulator's services see it, free of the server library so the
// services can be driven directly from tests.
struct Request {
  std::string method;
  std::string path;  // decoded path, without the query
  std::multimap<std::string, std::string> query;
  std::map<std::string, std::string, HeaderLess> headers;
  std::string body;
  std::string remote_addr;
  Listener listener = Listener::kGateway;

  // The first value of a query parameter, if any.
  const std::string* Query(std::string_view name) const;
  std::string Header(const std::string& name) const;
};

// One answer. The body is sent repeat times in a row. close_after_bytes >= 0 asks the server to
// announce the whole body but to drop the connection after sending only that many bytes of it.
struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  long close_after_bytes = -1;
  int64_t repeat = 1;
};

// Writes a JSON tree compactly with shortest number forms.
std::string Dump(const nlohmann::json& value);

// A JSON answer with the given status.
Reply JsonReply(int status, const nlohmann::json& value);
// A success answer whose only member is data.
Reply DataReply(int status, nlohmann::json data);
// The service's error record: code, optional details, message, retryable.
Reply ErrorReply(int status, std::string_view code, std::string_view message,
                 nlohmann::json details = nullptr, bool retryable = false);

}  // namespace tarn::sim

namespace tarn::sim {

// Splits a raw (still percent-encoded) path at "/" and decodes each segment, so an id holding
// an encoded slash stays one segment. Empty segments are dropped.
std::vector<std::string> PathSegments(std::string_view raw_path);
// Percent-decodes a path segment; malformed escapes stay as they are.
std::string PercentDecode(std::string_view text);

}  // namespace tarn::sim
