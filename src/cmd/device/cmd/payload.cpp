/*
 * Builds a device command's payload from its name, its --set items and the dry-run flag, as
 * described for CommandPayload.
 */
#include "cmd/device/cmd/payload.h"

#include "cmd/device/shared/literal.h"

namespace tarn::cmd::device {

Result<std::optional<dm::Object>> CommandPayload(std::string_view command,
                                                 const std::vector<std::string>& set_items,
                                                 bool dry_run) {
  std::optional<dm::Object> payload;
  if (command == "power-off") {
    // The host refuses to cut power without an explicit confirmation in the request.
    payload = dm::Object{{"confirm", true}};
  } else if (command != "power-on" && !set_items.empty()) {
    // Only commands other than power-on and power-off with at least one item reach the parser, so
    // a malformed item fails only for them.
    auto fields = ParseSetItems(set_items);
    if (!fields) return Fail(std::move(fields.error()));
    payload = fields->get<dm::Object>();
  }
  if (dry_run) {
    // For example, power-on with --dry-run sends {"dry_run": true}, and power-off with --dry-run
    // sends confirm and dry_run together.
    if (!payload) payload.emplace();
    (*payload)["dry_run"] = true;
  }
  return payload;
}

}  // namespace tarn::cmd::device
