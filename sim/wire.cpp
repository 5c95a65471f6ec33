/*
 * Implements the simulator's wire helpers: header-name ordering, request lookups, JSON answer
 * builders and path decoding. DataReply and ErrorReply wrap their payloads in the service's
 * envelope and pass them to JsonReply, which serializes through Dump. PathSegments splits a raw
 * path and runs each segment through PercentDecode.
 */
#include "sim/wire.h"

#include <strings.h>

#include "encode/json_writer.h"

namespace tarn::sim {

const char* ListenerName(Listener l) {
  switch (l) {
    case Listener::kIdentity:
      return "identity";
    case Listener::kGateway:
      return "gateway";
    case Listener::kPortal:
      return "portal";
  }
  // Reached only when l holds none of the listed enumerators.
  return "";
}

bool HeaderLess::operator()(const std::string& a, const std::string& b) const {
  // strcasecmp ignores ASCII case, so "content-type" and "Content-Type" are one map key.
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

const std::string* Request::Query(std::string_view name) const {
  // A missing parameter gives nullptr; the pointer refers into the request's own query map.
  auto it = query.find(std::string(name));
  return it == query.end() ? nullptr : &it->second;
}

std::string Request::Header(const std::string& name) const {
  auto it = headers.find(name);
  // A missing header reads as an empty string, so callers cannot tell it from an empty header.
  return it == headers.end() ? std::string() : it->second;
}

std::string Dump(const nlohmann::json& value) {
  auto text = encode::WriteJSON(value, 0);
  // The simulator never builds non-finite numbers; fall back to the library's own writer
  // rather than answer with nothing.
  return text ? *text : value.dump();
}

Reply JsonReply(int status, const nlohmann::json& value) {
  Reply reply;
  reply.status = status;
  reply.body = Dump(value);
  return reply;
}

Reply DataReply(int status, nlohmann::json data) {
  nlohmann::json doc = nlohmann::json::object();
  doc["data"] = std::move(data);
  return JsonReply(status, doc);
}

Reply ErrorReply(int status, std::string_view code, std::string_view message,
                 nlohmann::json details, bool retryable) {
  nlohmann::json doc = {{"code", code}, {"message", message}, {"retryable", retryable}};
  // The default null details leaves the member out of the record.
  if (!details.is_null()) doc["details"] = std::move(details);
  return JsonReply(status, doc);
}

}  // namespace tarn::sim

namespace tarn::sim {

std::string PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Each hex digit is checked against the text's end first; e.g. "a%2" keeps its "%2" because
      // lo is -1.
      int hi = i + 1 < text.size() ? hex(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string> PathSegments(std::string_view raw_path) {
  std::vector<std::string> segments;
  size_t start = 0;
  // The <= lets the loop read the piece after the last "/"; e.g. "/a%2Fb/c" gives "a/b" and "c",
  // dropping the empty piece before the first "/".
  while (start <= raw_path.size()) {
    size_t end = raw_path.find('/', start);
    if (end == std::string_view::npos) end = raw_path.size();
    if (end > start) segments.push_back(PercentDecode(raw_path.substr(start, end - start)));
    start = end + 1;
  }
  return segments;
}

}  // namespace tarn::sim
