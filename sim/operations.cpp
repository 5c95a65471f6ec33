/*
 * Keeps the operations that commands on devices start. Submit checks a command against the device,
 * its idempotency key and the per-device limit, then creates an operation whose running and done
 * times and whose result or error are fixed up front. Settle, called with the current time, moves
 * in-flight operations from pending to running and then to succeeded or failed. When one finishes,
 * complete records events and applies power changes to the machine. Cancel removes an operation
 * from the in-flight list so Settle never touches it again. Operations are never deleted, and
 * by_key_ maps each key to an operation id.
 */
#include "sim/operations.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/strings.h"

namespace tarn::sim {

using nlohmann::json;

namespace {

// Counted over in_flight_ only, so finished and canceled operations free their slot.
constexpr int kMaxInFlightPerDevice = 3;

json opError(const char* code, std::string message, bool retryable) {
  return {{"code", code}, {"message", std::move(message)}, {"retryable", retryable}};
}

bool flag(const json& payload, const char* name) {
  auto it = payload.find(name);
  return it != payload.end() && it->is_boolean() && it->get<bool>();
}

// The disk that a bay holds, if any.
std::string heldDisk(const Device& bay) {
  for (const auto& r : bay.relations) {
    // The first holds relation wins; a bay without one gives an empty id.
    if (r.value("type", "") == "holds") return r.value("target", "");
  }
  return {};
}

}  // namespace

json Operation::ToJson() const {
  json doc = {{"command", command},     {"created_at", FormatNanos(created_at)},
              {"device_id", device_id}, {"id", id},
              {"state", state},         {"updated_at", FormatNanos(updated_at)}};
  // The error shows only once the operation has failed and the result only once it has succeeded,
  // so a pending operation shows neither although both are planned at submit.
  if (state == "failed" && !planned_error.is_null()) doc["error"] = planned_error;
  if (state == "succeeded" && !planned_result.is_null()) doc["result"] = planned_result;
  return doc;
}

const Operation* OperationStore::Find(const std::string& id) const {
  auto it = operations_.find(id);
  return it == operations_.end() ? nullptr : &it->second;
}

Reply OperationStore::Submit(Machine& machine, const std::string& device_id,
                             const std::string& body, const std::string& idempotency_key,
                             Nanos now) {
  Device* device = machine.Find(device_id);
  if (!device) return ErrorReply(404, "NOT_FOUND", fmt::format("device {} not found", device_id));
  // Parsing without exceptions: invalid JSON comes back as a discarded value.
  json command = json::parse(body, nullptr, false);
  if (command.is_discarded() || !command.is_object()) {
    return ErrorReply(400, "INVALID_ARGUMENT", "command must be a JSON object");
  }
  auto type = command.find("type");
  if (type == command.end() || !type->is_string() || type->get<std::string>().empty()) {
    return ErrorReply(400, "INVALID_ARGUMENT", "command type is required");
  }
  std::string name = type->get<std::string>();
  json payload = command;
  payload.erase("type");

  // The key is checked before capability, offline and capacity, so a repeated submission gets the
  // earlier operation's current state even if the device has since gone offline or become busy.
  if (!idempotency_key.empty()) {
    if (auto it = by_key_.find(idempotency_key); it != by_key_.end()) {
      const Operation& earlier = operations_.at(it->second);
      // A key reused for another device, command or payload is a conflict. The payload excludes
      // type, and objects compare by content, so key order inside it does not matter.
      if (earlier.device_id != device_id || earlier.command != name || earlier.payload != payload) {
        return ErrorReply(409, "IDEMPOTENCY_KEY_REUSED",
                          fmt::format("idempotency key {} was used for a different command",
                                      Quote(idempotency_key)));
      }
      return DataReply(202, earlier.ToJson());
    }
  }
  if (!device->AcceptsCommand(name)) {
    return ErrorReply(409, "CAPABILITY_NOT_SUPPORTED",
                      fmt::format("device {} does not support command {}", device_id, Quote(name)));
  }
  if (name == "power-off" && !flag(payload, "confirm")) {
    return ErrorReply(400, "INVALID_ARGUMENT", "power-off requires confirm=true");
  }
  if (device->state == "offline") {
    return ErrorReply(503, "DEVICE_UNAVAILABLE", fmt::format("device {} is offline", device_id),
                      nullptr, true);
  }
  int busy = 0;
  // Example: with three operations in flight on one device, a fourth gets 429.
  for (const auto& id : in_flight_) busy += operations_.at(id).device_id == device_id;
  if (busy >= kMaxInFlightPerDevice) {
    return ErrorReply(429, "TOO_MANY_OPERATIONS",
                      fmt::format("device {} already runs {} operations", device_id, busy), nullptr,
                      true);
  }

  Operation op;
  // Ids are zero-padded to six digits, as in op-000001. counter_ only grows, so ids do not repeat
  // within a store.
  op.id = fmt::format("op-{:06d}", ++counter_);
  op.device_id = device_id;
  op.command = name;
  op.payload = payload;
  op.idempotency_key = idempotency_key;
  op.created_at = now;
  op.updated_at = now;
  Nanos duration = timing_.duration;
  if (auto d = payload.find("duration_ms"); d != payload.end() && d->is_number()) {
    // Example: 1500 gives 1.5e9 ns. -5 gives 0, which finishes the operation on the first Settle
    // at or after now.
    duration = std::clamp<Nanos>(static_cast<Nanos>(d->get<double>() * 1e6), 0, 600 * kSecond);
  }
  // A duration shorter than running_after puts both times at now + duration. Settle checks done
  // first, so such an operation finishes without a running phase.
  op.running_at = now + std::min(timing_.running_after, duration);
  op.done_at = now + duration;

  bool dry_run = flag(payload, "dry_run");
  // A bay whose detail lacks occupied counts as occupied, and so does a missing powered field
  // below.
  if (name == "power-on" && !device->detail.value("occupied", true)) {
    op.will_fail = true;
    op.planned_error = opError("BAY_EMPTY", fmt::format("{} holds no disk", device_id), false);
  } else if (name == "power-on" || name == "power-off") {
    bool on = name == "power-on";
    // A dry run reports the current power state with changed false. A real run reports the target
    // state and whether it differs. Example: powered true with a real power-off gives powered
    // false and changed true.
    op.planned_result = {{"powered", dry_run ? device->detail.value("powered", true) : on},
                         {"changed", !dry_run && device->detail.value("powered", true) != on}};
    if (dry_run) op.planned_result["dry_run"] = true;
  } else if (name == "clean") {
    // Clean reports a fixed byte count under a key name that depends on dry_run.
    op.planned_result = {{dry_run ? "would_free_bytes" : "freed_bytes", 1234567890},
                         {"dry_run", dry_run}};
  } else {
    op.planned_result = json::object();
  }

  // The key is stored only after every check has passed, so a rejected submission does not claim
  // it.
  if (!idempotency_key.empty()) by_key_[idempotency_key] = op.id;
  in_flight_.push_back(op.id);
  json doc = op.ToJson();
  operations_.emplace(op.id, std::move(op));
  return DataReply(202, std::move(doc));
}

Reply OperationStore::Get(const std::string& id) const {
  const Operation* op = Find(id);
  if (!op) return ErrorReply(404, "NOT_FOUND", fmt::format("operation {} not found", id));
  return DataReply(200, op->ToJson());
}

Reply OperationStore::Cancel(const std::string& id, Nanos now) {
  auto it = operations_.find(id);
  if (it == operations_.end()) {
    return ErrorReply(404, "NOT_FOUND", fmt::format("operation {} not found", id));
  }
  Operation& op = it->second;
  // An operation that is already Terminal gets 409, with its state in the message.
  if (op.Terminal()) {
    return ErrorReply(409, "OPERATION_ALREADY_TERMINAL",
                      fmt::format("operation {} already {}", id, op.state));
  }
  op.state = "canceled";
  op.updated_at = now;
  // Leaving in_flight_ keeps Settle from completing the operation later and frees its per-device
  // slot.
  std::erase(in_flight_, id);
  return DataReply(200, op.ToJson());
}

void OperationStore::Settle(Machine& machine, EventLog& events, Nanos now) {
  std::vector<std::string> still;
  for (const auto& id : in_flight_) {
    Operation& op = operations_.at(id);
    // Done is checked first, so an operation past its done time goes straight to its final state
    // even if it never showed running. updated_at takes the planned time rather than now, so
    // results do not depend on how often Settle runs.
    if (now >= op.done_at) {
      op.state = op.will_fail ? "failed" : "succeeded";
      op.updated_at = op.done_at;
      complete(op, machine, events);
      continue;
    }
    if (now >= op.running_at && op.state == "pending") {
      op.state = "running";
      op.updated_at = op.running_at;
    }
    still.push_back(id);
  }
  in_flight_ = std::move(still);
}

void OperationStore::complete(Operation& op, Machine& machine, EventLog& events) {
  // The event is recorded for failures and dry runs too; only the machine changes below are
  // skipped for them.
  events.Record(op.done_at, op.will_fail ? "operation_failed" : "operation_succeeded",
                op.will_fail ? "warning" : "info",
                {{"operation", op.id}, {"device", op.device_id}, {"command", op.command}});
  if (op.will_fail || flag(op.payload, "dry_run")) return;
  Device* device = machine.Find(op.device_id);
  if (!device) return;
  if (op.command == "power-on" || op.command == "power-off") {
    bool on = op.command == "power-on";
    device->detail["powered"] = on;
    // The held disk follows the bay: on makes it online, or degraded when it has invalid metrics;
    // off makes it offline.
    if (Device* disk = machine.Find(heldDisk(*device))) {
      disk->state = on ? (disk->invalid_metrics.empty() ? "online" : "degraded") : "offline";
    }
    events.Record(op.done_at, on ? "bay_powered_on" : "bay_powered_off", "info",
                  {{"bay", device->id}});
    // Touch lets the cached device list show the new bay and disk states.
    machine.Touch();
  }
}

}  // namespace tarn::sim
