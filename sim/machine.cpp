/*
 * Provides the wire form and capability checks of a device, and the Machine inventory: a vector in
 * insertion order plus a map from id to position. Add and Remove bump the generation through
 * Touch, and ListBody renders the list again only when the generation has moved since the last
 * render. Callers that change a device through Find or mutableDevices must call Touch themselves
 * for ListBody to show the change.
 */
#include "sim/machine.h"

#include "sim/wire.h"

namespace tarn::sim {

nlohmann::json Device::ToJson() const {
  nlohmann::json doc = {{"capabilities", capabilities},
                        {"id", id},
                        {"kind", kind},
                        {"relations", relations},
                        {"state", state}};
  if (!name.empty()) doc["name"] = name;
  if (!detail.is_null()) doc["detail"] = detail;
  return doc;
}

bool Device::HasCapability(std::string_view wanted) const {
  for (const auto& c : capabilities) {
    // A capability without a name compares as empty, so it never matches a nonempty name.
    if (c.value("name", "") == wanted) return true;
  }
  return false;
}

bool Device::AcceptsCommand(std::string_view command) const {
  for (const auto& c : capabilities) {
    auto it = c.find("commands");
    if (it == c.end() || !it->is_array()) continue;
    for (const auto& name : *it) {
      if (name.is_string() && name.get_ref<const std::string&>() == command) return true;
    }
  }
  return false;
}

void Machine::Add(Device device) {
  // A device with settings gets a fresh resource version when it comes without one.
  if (device.resource_version.empty() && !device.settings_schema.empty()) {
    device.resource_version = NextResourceVersion();
  }
  auto it = index_.find(device.id);
  if (it != index_.end()) {
    // A replaced device keeps its old position, so the list order does not change.
    devices_[it->second] = std::move(device);
  } else {
    index_.emplace(device.id, devices_.size());
    devices_.push_back(std::move(device));
  }
  Touch();
}

bool Machine::Remove(std::string_view id) {
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Erasing shifts every later device, so the whole index is rebuilt. Removal is linear in the
  // inventory size.
  index_.clear();
  for (size_t i = 0; i < devices_.size(); ++i) index_.emplace(devices_[i].id, i);
  Touch();
  return true;
}

Device* Machine::Find(std::string_view id) {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &devices_[it->second];
}

const Device* Machine::Find(std::string_view id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &devices_[it->second];
}

const std::string& Machine::ListBody() {
  // The generation starts at 1 and the rendered one at 0, so the first call always renders.
  if (rendered_generation_ != generation_) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& d : devices_) list.push_back(d.ToJson());
    list_body_ = Dump(nlohmann::json{{"data", std::move(list)}});
    rendered_generation_ = generation_;
  }
  return list_body_;
}

}  // namespace tarn::sim
