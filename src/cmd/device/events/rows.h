#pragma once

// The table view of archived events.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/device_management/event.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// One row per event, in the order given: TIME in local time, SEVERITY (the "event:severity"
// property, uncoloured), EVENT (the name without a leading "device-management:") and DETAILS
// (eventDetailString). An event without properties has empty SEVERITY and DETAILS.
std::vector<std::vector<std::string>> eventsToRows(
    const std::optional<std::vector<dm::EventRecord>>& events);

// "name=value" for every property but the severity and the "event:clears" bookkeeping, sorted
// by name in byte order and joined by one blank. Values are written as they are.
std::string eventDetailString(const std::map<std::string, std::string>& properties);

}  // namespace tarn::cmd::device
