/*
 * Turns archived event records into table rows, one per event. Each row holds the event's local
 * time, its severity property, its name with the service prefix removed, and its other properties
 * joined into one detail string by eventDetailString.
 */
#include "cmd/device/events/rows.h"

#include <string_view>

namespace tarn::cmd::device {

namespace {

constexpr std::string_view kServicePrefix = "device-management:";
constexpr std::string_view kClearsProperty = "event:clears";

std::string severityOf(const dm::EventRecord& event) {
  // If there is no properties map, or the map has no severity key, the cell is empty.
  if (!event.Properties) return "";
  auto it = event.Properties->find(std::string(dm::EventSeverityProperty));
  return it == event.Properties->end() ? "" : it->second;
}

std::string shortName(std::string_view name) {
  // Only a leading prefix is stripped, so "device-management:fan-stall" becomes "fan-stall" and a
  // name without the prefix is kept whole.
  if (name.starts_with(kServicePrefix)) name.remove_prefix(kServicePrefix.size());
  return std::string(name);
}

}  // namespace

std::vector<std::vector<std::string>> eventsToRows(
    const std::optional<std::vector<dm::EventRecord>>& events) {
  std::vector<std::vector<std::string>> rows;
  // An absent list gives no rows, the same as an empty list.
  if (!events) return rows;
  rows.reserve(events->size());
  for (const auto& event : *events) {
    rows.push_back({FormatLocal(event.Time), severityOf(event), shortName(event.Name),
                    event.Properties ? eventDetailString(*event.Properties) : ""});
  }
  return rows;
}

std::string eventDetailString(const std::map<std::string, std::string>& properties) {
  std::string out;
  // std::map keeps its keys in byte order already.
  for (const auto& [name, value] : properties) {
    // For example, {a=1, event:clears=x, z=2} gives "a=1 z=2".
    if (name == dm::EventSeverityProperty || name == kClearsProperty) continue;
    if (!out.empty()) out += ' ';
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

}  // namespace tarn::cmd::device
