/*
 * Builds the simulator's default machine. TemplateDevice fills a device's capabilities, schemas,
 * settings and detail by kind, and DefaultMachine names and links a fixed inventory: a backplane,
 * fans, zones, bays with disks, a system disk, a processor, memory, two network interfaces and a
 * graphics device. It then adds occupied bays for load tests. Each device's phase and offset come
 * from a hash of the seed and its creation index, so the same seed and call order give the same
 * machine. Relations are written on both ends by hand, so changing one side means changing its
 * partner.
 */
#include <fmt/format.h>

#include "sim/machine.h"
#include "sim/settings.h"

namespace tarn::sim {

namespace {

using nlohmann::json;

constexpr const char* kBackplaneId = "backplane-8086:1001-i2c0-20";

// A small deterministic spread per device, so curves of the same kind do not move in step.
double spread(uint64_t seed, int index, int salt) {
  // Unsigned arithmetic wraps, so overflow is well defined. The final x % 10000 / 10000 yields a
  // value in [0, 0.9999] in steps of 0.0001. The salt lets phase and offset differ for the same
  // device.
  uint64_t x = seed * 6364136223846793005ULL +
               static_cast<uint64_t>(index) * 1442695040888963407ULL + static_cast<uint64_t>(salt);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<double>(x % 10000) / 10000.0;
}

json capability(const char* name, const char* schema = nullptr,
                std::initializer_list<const char*> commands = {}) {
  json c = {{"name", name}};
  if (schema) c["schema"] = schema;
  if (commands.size() > 0) {
    c["commands"] = json::array();
    for (const char* cmd : commands) c["commands"].push_back(cmd);
  }
  return c;
}

json relation(const std::string& type, const std::string& target) {
  return {{"target", target}, {"type", type}};
}

std::string diskLetterId(int i) {
  // Slots 0 to 25 become disk-sda to disk-sdz; slot 3 gives disk-sdd, and slot 26 gives
  // disk-x0026.
  if (i < 26) return fmt::format("disk-sd{}", static_cast<char>('a' + i));
  return fmt::format("disk-x{:04d}", i);
}

}  // namespace

Device TemplateDevice(const std::string& kind, uint64_t seed, int index) {
  Device d;
  d.kind = kind;
  // Phase lies in [0, 6.283) and offset in [-2, 2); a spread of 0.5 gives phase 3.1415 and offset
  // 0.
  d.phase = spread(seed, index, 1) * 6.283;
  d.offset = spread(seed, index, 2) * 4 - 2;
  // A kind matched by none of the branches leaves only kind, phase and offset set: no capabilities
  // and no schemas.
  if (kind == "backplane") {
    d.capabilities = {capability("telemetry", "backplane.telemetry.v1")};
    d.telemetry_schema = "backplane.telemetry.v1";
    d.detail = {{"type", "backplane"},     {"address", "0x20"},   {"bus", 0},
                {"device_id", "1001"},     {"vendor_id", "8086"}, {"firmware_version", "2.1.7"},
                {"hardware_version", "B3"}};
  } else if (kind == "fan") {
    d.capabilities = {capability("telemetry", "fan.telemetry.v1"),
                      capability("settings", "fan.settings.v1")};
    d.telemetry_schema = "fan.telemetry.v1";
    d.settings_schema = "fan.settings.v1";
    d.settings_values = DefaultFanSettings();
  } else if (kind == "zone") {
    d.capabilities = {capability("telemetry", "zone.telemetry.v1"),
                      capability("settings", "zone.settings.v1")};
    d.telemetry_schema = "zone.telemetry.v1";
    d.settings_schema = "zone.settings.v1";
    // Members start empty; DefaultMachine fills them to match the zone's cooled-by relations.
    d.settings_values = {{"sensor", "hdd"},
                         {"target_temperature_c", 40},
                         {"alarm_temperature_c", 55},
                         {"members", json::array()}};
  } else if (kind == "bay") {
    // A bay has no telemetry schema, so the service's telemetry routes answer 404 for it.
    d.capabilities = {capability("power", nullptr, {"power-on", "power-off"})};
    // The slot here is the creation index; DefaultMachine overwrites it with the real slot number.
    d.detail = {{"type", "bay"}, {"slot", index}, {"occupied", true}, {"powered", true}};
  } else if (kind == "disk") {
    // Telemetry must stay first: the system disk keeps only capabilities[0] to drop cleanup.
    d.capabilities = {capability("telemetry", "disk.telemetry.v1"),
                      capability("cleanup", nullptr, {"clean"})};
    d.telemetry_schema = "disk.telemetry.v1";
    d.detail = {{"type", "disk"},
                {"model", "WDC WD80EFZZ-68BTXN0"},
                {"serial", fmt::format("WD-CA{:06d}", 104700 + index)},
                {"capacity_bytes", 8001563222016LL},
                {"rotational", true},
                {"interface", "sata"}};
  } else if (kind == "gpu") {
    d.capabilities = {capability("telemetry", "gpu.telemetry.v1")};
    d.telemetry_schema = "gpu.telemetry.v1";
    d.detail = {{"type", "gpu"},       {"vendor_id", "10de"},
                {"device_id", "2882"}, {"pci_address", "0000:01:00.0"},
                {"vendor", "NVIDIA"},  {"model", "RTX 4060"},
                {"driver", "nvidia"},  {"memory_bytes", 8589934592LL}};
  } else if (kind == "cpu") {
    d.capabilities = {capability("telemetry", "cpu.telemetry.v1")};
    d.telemetry_schema = "cpu.telemetry.v1";
    d.detail = {{"type", "cpu"},
                {"vendor", "AMD"},
                {"model", "AMD Ryzen 7 7700"},
                {"architecture", "x86_64"},
                {"cores", 8},
                {"threads", 16},
                {"package_id", 0},
                {"max_frequency_mhz", 5300}};
  } else if (kind == "memory") {
    d.capabilities = {capability("telemetry", "memory.telemetry.v1")};
    d.telemetry_schema = "memory.telemetry.v1";
    d.detail = {{"type", "memory"},      {"total_bytes", 34359738368LL},
                {"memory_type", "DDR5"}, {"speed_mts", 4800},
                {"modules", 2},          {"slots", 4}};
  } else if (kind == "nic") {
    d.capabilities = {capability("telemetry", "nic.telemetry.v1")};
    d.telemetry_schema = "nic.telemetry.v1";
    d.detail = {{"type", "nic"},
                {"interface", "enp3s0"},
                {"mac", "3c:ec:ef:12:34:56"},
                {"driver", "igc"},
                {"bus_address", "0000:03:00.0"},
                {"duplex", "full"},
                {"mtu", 1500},
                {"vendor", "Intel"},
                {"product", "Ethernet Controller I226-V"},
                {"wireless", false}};
  }
  return d;
}

Machine DefaultMachine(uint64_t seed, int extra_devices) {
  Machine m;
  int index = 0;
  // The index advances on every add in call order, so inserting or reordering a call shifts the
  // spread of every later device.
  auto add = [&](const std::string& kind, const std::string& id, const std::string& name) {
    Device d = TemplateDevice(kind, seed, index++);
    d.id = id;
    d.name = name;
    return d;
  };

  Device backplane = add("backplane", kBackplaneId, "Front backplane");
  m.Add(backplane);

  const std::vector<std::string> fans = {"fan-8086:1001-i2c0-69", "fan-8086:1001-i2c0-6a",
                                         "fan-8086:1001-i2c0-6b", "fan-8086:1001-i2c0-6c"};
  for (size_t i = 0; i < fans.size(); ++i) {
    Device fan = add("fan", fans[i], fmt::format("Fan {}", i + 1));
    // The first three fans join zone-hdd and the fourth zone-board, matching the zones' members
    // and cooled-by relations below.
    std::string zone = i < 3 ? "zone-hdd" : "zone-board";
    fan.relations = {relation("member-of", zone), relation("attached-to", kBackplaneId)};
    m.Add(fan);
  }
  Device hdd_zone = add("zone", "zone-hdd", "Drive cage");
  hdd_zone.settings_values["members"] = {fans[0], fans[1], fans[2]};
  for (int i = 0; i < 3; ++i) hdd_zone.relations.push_back(relation("cooled-by", fans[i]));
  m.Add(hdd_zone);
  Device board_zone = add("zone", "zone-board", "Mainboard");
  board_zone.settings_values["sensor"] = "board";
  board_zone.settings_values["target_temperature_c"] = 50;
  board_zone.settings_values["members"] = {fans[3]};
  board_zone.relations = {relation("cooled-by", fans[3])};
  m.Add(board_zone);

  // Eight bays, the first six holding a disk; disk-sdd's temperature sensor is failing.
  auto add_bay = [&](int slot, bool occupied) {
    // Each occupied bay takes two indices, one for the bay and one for its disk.
    std::string bay_id = fmt::format("bay-{}", slot);
    Device bay = add("bay", bay_id, fmt::format("Bay {}", slot));
    bay.detail["slot"] = slot;
    bay.detail["occupied"] = occupied;
    bay.relations = {relation("part-of", kBackplaneId)};
    if (occupied) {
      std::string disk_id = diskLetterId(slot);
      bay.relations.push_back(relation("holds", disk_id));
      Device disk = add("disk", disk_id, fmt::format("Data disk {}", slot));
      disk.relations = {relation("installed-in", bay_id)};
      // Slot 3 is disk-sdd, the disk that EventLog::SeedHistory reports as degraded.
      if (slot == 3) {
        disk.state = "degraded";
        disk.invalid_metrics = {"temperature_c"};
      }
      m.Add(bay);
      m.Add(disk);
    } else {
      // The template marks every bay powered; only empty bays are switched off here.
      bay.detail["powered"] = false;
      m.Add(bay);
    }
  };
  // Slots 0 to 5 are occupied and slots 6 and 7 are empty.
  for (int slot = 0; slot < 8; ++slot) add_bay(slot, slot < 6);

  Device nvme = add("disk", "disk-nvme0n1", "System SSD");
  // Keeps the telemetry capability and drops cleanup.
  nvme.capabilities = {nvme.capabilities[0]};
  nvme.detail["model"] = "Samsung SSD 990 PRO 1TB";
  nvme.detail["rotational"] = false;
  nvme.detail["interface"] = "nvme";
  nvme.detail["capacity_bytes"] = 1000204886016LL;
  m.Add(nvme);

  m.Add(add("cpu", "cpu-0", "Processor"));
  m.Add(add("memory", "memory-0", "System memory"));
  m.Add(add("nic", "nic-enp3s0", "LAN"));
  Device wifi = add("nic", "nic-wlp5s0", "Wireless");
  wifi.state = "offline";
  // Replaces the whole detail, so none of the template's wired fields remain.
  wifi.detail = {
      {"type", "nic"}, {"interface", "wlp5s0"}, {"duplex", "unknown"}, {"wireless", true}};
  m.Add(wifi);
  m.Add(add("gpu", "gpu-0000:01:00.0", "Graphics"));

  // Load-test hosts: more bays, each with a disk, until the requested size is reached.
  for (int slot = 8; static_cast<int>(m.Devices().size()) < extra_devices; ++slot) {
    add_bay(slot, true);
  }
  return m;
}

}  // namespace tarn::sim
