#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/events.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace tarn::sim {

// How long an operation takes: it is "pending" until running_after, "running" until duration,
// then terminal. A command's "duration_ms" payload field overrides duration.
struct OperationTiming {
  Nanos running_after = 300 * kMillisecond;
  Nanos duration = 3 * kSecond;
};

// A submitted device command as the host tracks it.
struct Operation {
  std::string id;
  std::string device_id;
  std::string command;
  nlohmann::json payload = nlohmann::json::object();
  std::string idempotency_key;
  Nanos created_at = 0;
  Nanos running_at = 0;
  Nanos done_at = 0;
  Nanos updated_at = 0;
  std::string state = "pending";
  // What the operation will end with, decided when it is accepted.
  bool will_fail = false;
  nlohmann::json planned_error;   // OperationError
  nlohmann::json planned_result;  // null: none

  bool Terminal() const { return state == "succeeded" || state == "failed" || state == "canceled"; }
  nlohmann::json ToJson() const;
};

// Accepts commands, moves their operations through pending and running to a terminal state as
// time passes (Settle), applies their effects to the machine when they succeed, and cancels
// them on request. The same idempotency key returns the operation it first created.
class OperationStore {
 public:
  explicit OperationStore(OperationTiming timing) : timing_(timing) {}

  // POST /devices/{id}/commands: 202 with the new (or the key's earlier) operation, or the
  // error answer (404, 400, 409 "CAPABILITY_NOT_SUPPORTED", 429, 503).
  Reply Submit(Machine& machine, const std::string& device_id, const std::string& body,
               const std::string& idempotency_key, Nanos now);
  // GET /operations/{id}.
  Reply Get(const std::string& id) const;
  // DELETE /operations/{id}: cancels an operation in progress; 409 once it is terminal.
  Reply Cancel(const std::string& id, Nanos now);

  // Advances every operation in progress to the state it has at now.
  void Settle(Machine& machine, EventLog& events, Nanos now);

  const Operation* Find(const std::string& id) const;

 private:
  void complete(Operation& op, Machine& machine, EventLog& events);

  OperationTiming timing_;
  uint64_t counter_ = 0;
  std::map<std::string, Operation> operations_;
  std::map<std::string, std::string> by_key_;
  std::vector<std::string> in_flight_;
};

}  // namespace tarn::sim
