#pragma once

// The payload of a device command: the members sent next to its "type".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/device_management/json.h"
#include "core/error.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

// The payload for a command name and its --set items:
//   power-on:  nothing; the items are ignored, malformed ones included.
//   power-off: exactly confirm=true; the items are ignored, malformed ones included.
//   any other: the items through ParseSetItems (a malformed item is the error), nothing when
//              there are none.
// dry_run adds dry_run=true, creating the payload if need be. nullopt means no payload.
Result<std::optional<dm::Object>> CommandPayload(std::string_view command,
                                                 const std::vector<std::string>& set_items,
                                                 bool dry_run);

}  // namespace tarn::cmd::device
