// The /_sim/ control endpoints that tests use to steer the host. They answer loopback
// clients only and are never subject to fault rules.
#include <fmt/format.h>

#include "sim/host.h"

namespace tarn::sim {

using nlohmann::json;

namespace {

Reply bad(const std::string& message) { return ErrorReply(400, "INVALID_ARGUMENT", message); }

// Always writes the seven fixed fields; the content type, idempotency key and body appear only
// when non-empty.
json recordJson(const RequestRecord& r) {
  json doc = {{"listener", r.listener}, {"method", r.method}, {"path", r.path},
              {"query", r.query},       {"status", r.status}, {"auth", r.auth},
              {"bearer", r.bearer}};
  if (!r.content_type.empty()) doc["content_type"] = r.content_type;
  if (!r.idempotency_key.empty()) doc["idempotency_key"] = r.idempotency_key;
  if (!r.body.empty()) doc["body"] = r.body;
  return doc;
}

}  // namespace

Reply Host::control(const Request& request) {
  // Checked before anything else, so a non-loopback caller gets 403 even for a malformed body or
  // unknown endpoint.
  if (!IsLoopback(request.remote_addr)) {
    return ErrorReply(403, "FORBIDDEN", "control endpoints answer loopback clients only");
  }
  auto segments = PathSegments(request.path);  // "_sim", ...
  const std::string& method = request.method;
  // An empty body counts as {}, so GET and DELETE need none. Parsing with exceptions off yields a
  // discarded value on bad JSON. Any non-object, such as [] or 3, is rejected on every route, even
  // one that ignores the body.
  json body = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return bad("body must be a JSON object");
  // "/_sim" alone gives an empty name and ends in the final 404.
  std::string what = segments.size() >= 2 ? segments[1] : "";

  if (what == "state" && method == "GET") {
    return DataReply(200, {{"gateway_port", GatewayPort()},
                           {"identity_port", config_.identity_port},
                           {"devices", devices_.DeviceCount()},
                           {"faults", faults_.ToJson()}});
  }
  if (what == "gateway" && method == "POST") {
    auto port = body.find("port");
    // The type is checked before get<int>, and the range is checked before mover_. So 0 or 70000
    // gets 400 even on a host that cannot move its gateway.
    if (port == body.end() || !port->is_number_integer() || port->get<int>() <= 0 ||
        port->get<int>() > 65535) {
      return bad("port must be an integer between 1 and 65535");
    }
    if (!mover_) return ErrorReply(501, "NOT_SUPPORTED", "this host cannot move its gateway");
    // A mover failure becomes 409 carrying its message. On success the reply reports GatewayPort()
    // as read after the move.
    if (auto moved = mover_(port->get<int>()); !moved) {
      return ErrorReply(409, "PORT_UNAVAILABLE", moved.error().message());
    }
    return DataReply(200, {{"gateway_port", GatewayPort()}});
  }
  if (what == "tokens" && segments.size() == 3 && segments[2] == "expire" && method == "POST") {
    users_.ExpireAll(body.value("refresh", false));
    return DataReply(200, {{"expired", true}});
  }
  // A method not handled here, such as PUT, falls through to the final 404, as for requests below.
  if (what == "faults") {
    if (method == "DELETE") {
      faults_.Clear();
      return DataReply(200, json::array());
    }
    if (method == "GET") return DataReply(200, faults_.ToJson());
    if (method == "POST") {
      auto rule = ParseFaultRule(body);
      if (!rule) return bad(rule.error().message());
      // Serialised before the rule is moved into faults_, after which *rule must not be read.
      json doc = rule->ToJson();
      faults_.Add(std::move(*rule));
      return DataReply(201, std::move(doc));
    }
  }
  if (what == "requests") {
    // Held across both clearing and listing, so the log cannot change while it is copied into the
    // reply.
    std::lock_guard lock(log_mu_);
    if (method == "DELETE") {
      log_.clear();
      return DataReply(200, json::array());
    }
    if (method == "GET") {
      json list = json::array();
      for (const auto& r : log_) list.push_back(recordJson(r));
      return DataReply(200, std::move(list));
    }
  }
  if (what == "devices" && segments.size() == 4 && segments[3] == "state" && method == "POST") {
    auto state = body.find("state");
    if (state == body.end() || !state->is_string()) return bad("state must be a string");
    if (!devices_.SetDeviceState(segments[2], state->get<std::string>())) {
      return ErrorReply(404, "NOT_FOUND", fmt::format("device {} not found", segments[2]));
    }
    return DataReply(200, {{"id", segments[2]}, {"state", *state}});
  }
  if (what == "devices" && segments.size() == 4 && segments[3] == "telemetry" && method == "POST") {
    return devices_.ScriptTelemetry(segments[2], body);
  }
  if (what == "events" && method == "POST") {
    Event event;
    // Defaults to the injected clock's now; a "time" field replaces it.
    event.time = clock_();
    // A missing "name", a non-string value or non-string property values throw json::exception,
    // which is turned into a 400 carrying the library's message.
    try {
      event.name = body.at("name").get<std::string>();
      if (body.contains("time")) {
        auto t = ParseRFC3339(body["time"].get<std::string>());
        if (!t) return bad(t.error().message());
        event.time = ToNanos(*t);
      }
      if (body.contains("properties")) {
        event.properties = body["properties"].get<std::map<std::string, std::string>>();
      }
    } catch (const json::exception& e) {
      return bad(fmt::format("invalid event: {}", e.what()));
    }
    devices_.AddEvent(std::move(event));
    return DataReply(201, {{"added", true}});
  }
  // Also reached by a known endpoint with an unsupported method or the wrong number of segments.
  return ErrorReply(404, "NOT_FOUND", "no such control endpoint");
}

}  // namespace tarn::sim
