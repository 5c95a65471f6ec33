#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/wire.h"

namespace tarn::sim {

struct Event {
  Nanos time = 0;
  std::string name;
  std::map<std::string, std::string> properties;
};

// The host's archive of device events, kept in time order.
class EventLog {
 public:
  // Adds an event; events may arrive out of order.
  void Add(Event event);
  // Adds "device-management:<name>" with the severity and further properties.
  void Record(Nanos time, const std::string& name, const std::string& severity,
              std::map<std::string, std::string> properties = {});
  // A week of plausible history for the machine: provider starts, fan stalls that cleared, a
  // disk whose SMART counters worry the host.
  void SeedHistory(const Machine& machine, Nanos now);

  // Answers GET /events: from (default 7 days ago) and to (default now), both inclusive,
  // severity, and limit (default 500, the newest kept), oldest first.
  Reply Query(const Request& request, Nanos now) const;

  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<Event> events_;
};

}  // namespace tarn::sim
