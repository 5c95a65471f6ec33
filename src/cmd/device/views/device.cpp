/*
 * Turns devices, their typed details and telemetry schemas into key-value pairs, table rows and
 * one-line summaries, and holds the number formats the device views share. A detail is first tried
 * as one of five typed variants, each with its own one-line layout. A detail of another type, or
 * one that does not decode, falls back to every raw member as name=value pairs. formatBytes and
 * formatMHz both round through oneDecimal, and heatPercent picks a colour from the size of a
 * value.
 */
#include "cmd/device/views/device.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "cmd/device/clients.h"
#include "core/strings.h"
#include "encode/shortest_number.h"
#include "output/color.h"

namespace tarn::cmd::device {

namespace {

// One decimal, correctly rounded, with a trailing ".0" dropped.
std::string oneDecimal(double value) {
  // 1.5 stays "1.5", while 3.0 prints as "3.0" and then loses its ".0" to become "3".
  std::string text = fmt::format("{:.1f}", value);
  if (HasSuffix(text, ".0")) text.resize(text.size() - 2);
  return text;
}

// An absent string and an empty one are treated alike.
bool presentNonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// A generic JSON value as people read it in a detail line: numbers in their shortest form,
// null as <nil>, lists as [a b], objects as map[k:v] sorted by key.
std::string plainValue(const nlohmann::json& value) {
  // Integers of either sign and floats all go through double, so they share one formatting path;
  // any JSON type not listed prints as an empty string.
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "<nil>";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return encode::FormatShortest(value.get<double>());
    case nlohmann::json::value_t::array: {
      std::vector<std::string> items;
      // Nested values recurse, so {"a":["x",null]} reads "map[a:[x <nil>]]".
      for (const auto& item : value) items.push_back(plainValue(item));
      return "[" + Join(items, " ") + "]";
    }
    case nlohmann::json::value_t::object: {
      std::vector<std::string> items;
      for (const auto& [key, item] : value.items()) items.push_back(key + ":" + plainValue(item));
      return "map[" + Join(items, " ") + "]";
    }
    default:
      return "";
  }
}

std::optional<std::string> cpuLine(const dm::DeviceDetail& detail) {
  auto cpu = detailAs<dm::CpuDetail>(detail);
  if (!cpu) return std::nullopt;
  std::vector<std::string> head;
  // A non-empty model wins, else the vendor whenever it is present; with neither, the line starts
  // with the core and thread counts.
  if (presentNonEmpty(cpu->Model)) {
    head.push_back(*cpu->Model);
  } else if (cpu->Vendor) {
    head.push_back(*cpu->Vendor);
  }
  head.push_back(fmt::format("{}C/{}T", cpu->Cores, cpu->Threads));
  if (cpu->MaxFrequencyMhz) head.push_back("max " + formatMHz(*cpu->MaxFrequencyMhz));
  std::vector<std::string> extras{fmt::format("package {}", cpu->PackageId)};
  if (presentNonEmpty(cpu->Architecture)) extras.push_back(*cpu->Architecture);
  // Gives for example "Model 8C/16T max 3.4GHz (package 0, x86_64)".
  return Join(head, " ") + " (" + Join(extras, ", ") + ")";
}

std::optional<std::string> gpuLine(const dm::DeviceDetail& detail) {
  auto gpu = detailAs<dm::GpuDetail>(detail);
  if (!gpu) return std::nullopt;
  std::string name;
  // The name falls back from model to vendor to "vendorid:deviceid", so an unnamed GPU is still
  // identified by its ids.
  if (presentNonEmpty(gpu->Model)) {
    name = *gpu->Model;
  } else if (presentNonEmpty(gpu->Vendor)) {
    name = *gpu->Vendor;
  } else {
    name = gpu->VendorId + ":" + gpu->DeviceId;
  }
  // The PCI address always leads the parenthesis; driver and vram are added only when present.
  std::vector<std::string> extras{gpu->PciAddress};
  if (presentNonEmpty(gpu->Driver)) extras.push_back(*gpu->Driver);
  if (gpu->MemoryBytes) extras.push_back(formatBytes(*gpu->MemoryBytes) + " vram");
  return name + " (" + Join(extras, ", ") + ")";
}

std::optional<std::string> nicLine(const dm::DeviceDetail& detail) {
  auto nic = detailAs<dm::NicDetail>(detail);
  if (!nic) return std::nullopt;
  std::vector<std::string> head{nic->Interface};
  // An "unknown" duplex is dropped; otherwise the head reads like "eth0 full-duplex mtu 1500".
  if (nic->Duplex && *nic->Duplex != "unknown") head.push_back(*nic->Duplex + "-duplex");
  if (nic->Mtu) head.push_back(fmt::format("mtu {}", *nic->Mtu));
  std::vector<std::string> extras;
  // Mac, driver and bus address share one optional-string type, so a pointer list walks them in
  // that order; the parenthesis is left out when all three are absent or empty.
  for (const auto* member : {&nic->Mac, &nic->Driver, &nic->BusAddress}) {
    if (presentNonEmpty(*member)) extras.push_back(**member);
  }
  std::string line = Join(head, " ");
  if (!extras.empty()) line += " (" + Join(extras, ", ") + ")";
  return line;
}

std::optional<std::string> memoryLine(const dm::DeviceDetail& detail) {
  auto memory = detailAs<dm::MemoryDetail>(detail);
  if (!memory) return std::nullopt;
  std::string line = formatBytes(memory->TotalBytes);
  if (presentNonEmpty(memory->MemoryType)) line += " " + *memory->MemoryType;
  // The speed joins the type with a dash, as in "16GiB DDR4-3200 (2 of 4 slots populated)"; the
  // slot part appears only when both counts are known.
  if (memory->SpeedMts) line += fmt::format("-{}", *memory->SpeedMts);
  if (memory->Modules && memory->Slots) {
    line += fmt::format(" ({} of {} slots populated)", *memory->Modules, *memory->Slots);
  }
  return line;
}

std::optional<std::string> backplaneLine(const dm::DeviceDetail& detail) {
  auto bp = detailAs<dm::BackplaneDetail>(detail);
  if (!bp) return std::nullopt;
  return fmt::format("{}:{} hw {} fw {} (i2c-{}, addr {})", bp->VendorId, bp->DeviceId,
                     bp->HardwareVersion, bp->FirmwareVersion, bp->Bus, bp->Address);
}

}  // namespace

std::string formatMHz(int64_t mhz) {
  // Values below 1000 stay in MHz; 3400 becomes 3.4 and prints as "3.4GHz".
  if (mhz < 1000) return fmt::format("{}MHz", mhz);
  return oneDecimal(static_cast<double>(mhz) / 1000) + "GHz";
}

std::string formatBytes(int64_t bytes) {
  if (bytes < 1024) return fmt::format("{}B", bytes);
  double value = static_cast<double>(bytes);
  int divisions = 0;
  // At most four divisions, so TiB is the largest unit and larger sizes only grow the number;
  // since bytes is at least 1024 here, divisions is at least 1 and the unit index is never
  // negative. For 1536, one division gives 1.5, so the result is "1.5KiB".
  while (value >= 1024 && divisions < 4) {
    value /= 1024;
    ++divisions;
  }
  return oneDecimal(value) + "KMGT"[divisions - 1] + "iB";
}

std::string heatPercent(const output::Colors& color, std::string_view text, double value) {
  if (value <= 50) return color.Green(text);
  if (value <= 80) return color.Yellow(text);
  return color.Red(text);  // also NaN, which compares false above
}

std::string FormatFloat32(float value) {
  // NaN and the infinities are spelled out before the shortest-form encoder sees them.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return encode::FormatShortest(value);
}

std::string heatPercentMetric(const output::Colors& color, float value) {
  return heatPercent(color, FormatFloat32(value), value);
}

std::optional<std::string> detailOneLiner(const dm::DeviceDetail& detail) {
  // The type tag picks the variant, but decoding into it can still fail, and that also yields
  // nullopt.
  if (detail.Type == dm::CpuDetailTypeCpu) return cpuLine(detail);
  if (detail.Type == dm::GpuDetailTypeGpu) return gpuLine(detail);
  if (detail.Type == dm::NicDetailTypeNic) return nicLine(detail);
  if (detail.Type == dm::MemoryDetailTypeMemory) return memoryLine(detail);
  if (detail.Type == dm::BackplaneDetailTypeBackplane) return backplaneLine(detail);
  return std::nullopt;
}

std::vector<output::Pair> genericDetailPairs(const dm::DeviceDetail& detail) {
  // Through JSON text, so that every number reads back as a double whatever its origin.
  nlohmann::json members = nlohmann::json::object();
  if (auto text = dm::ToJSONText(detail)) {
    // Read as generic values: numbers come back as doubles.
    auto parsed = dm::FromJSONText<nlohmann::json>(*text);
    // A serialization or parse failure, or a non-object result, leaves members empty, and then no
    // pairs are returned.
    if (parsed && parsed->is_object()) members = std::move(*parsed);
  }
  // nlohmann::json keeps object members in ascending byte order of their names.
  std::vector<output::Pair> pairs;
  for (const auto& [name, value] : members.items()) {
    // Only the first pair carries the "Detail" key; the rest have an empty key, e.g. ("Detail",
    // "model=x"), ("", "type=y").
    pairs.emplace_back(pairs.empty() ? "Detail" : "", name + "=" + plainValue(value));
  }
  return pairs;
}

std::vector<output::Pair> detailPairs(const std::optional<dm::DeviceDetail>& detail) {
  if (!detail) return {};
  // A typed one-liner takes precedence; generic pairs appear only when none can be built.
  if (auto line = detailOneLiner(*detail)) return {{"Detail", *line}};
  return genericDetailPairs(*detail);
}

std::vector<output::Pair> deviceToPairs(const output::Colors& color, const dm::Device& device) {
  std::vector<output::Pair> pairs{{"ID", device.Id},
                                  {"Kind", device.Kind},
                                  {"Name", deref(device.Name)},
                                  {"State", colorDeviceState(color, device.State)}};
  bool first = true;
  // As with the detail, only the first capability row is keyed; a row reads e.g. "telemetry
  // schema=s1 commands=reset,set".
  for (const auto& capability :
       device.Capabilities.value_or(std::vector<dm::CapabilityDescriptor>{})) {
    std::string value = capability.Name;
    if (capability.Schema) value += " schema=" + *capability.Schema;
    if (capability.Commands && !capability.Commands->empty()) {
      value += " commands=" + Join(*capability.Commands, ",");
    }
    pairs.emplace_back(first ? "Capabilities" : "", std::move(value));
    first = false;
  }
  first = true;
  for (const auto& relation : device.Relations.value_or(std::vector<dm::DeviceRelation>{})) {
    pairs.emplace_back(first ? "Relations" : "", relation.Type + " -> " + relation.Target);
    first = false;
  }
  // Detail pairs always come last, after capabilities and relations.
  for (auto& pair : detailPairs(device.Detail)) pairs.push_back(std::move(pair));
  return pairs;
}

void addDeviceRow(output::Rows& rows, const dm::Device& device) {
  rows.StartRow();
  rows.Add(device.Id);
  rows.Add(device.Kind);
  rows.Add(device.Name ? std::string_view(*device.Name) : std::string_view());
  rows.Add(device.State);
  // Capability names are appended piece by piece, with "," before every name but the first, e.g.
  // "telemetry,control"; EndCell is reached whether or not there are capabilities.
  if (device.Capabilities) {
    const char* sep = "";
    for (const auto& capability : *device.Capabilities) {
      rows.Append(sep);
      rows.Append(capability.Name);
      sep = ",";
    }
  }
  rows.EndCell();
}

std::vector<std::vector<std::string>> schemaToRows(const dm::TelemetrySchema& schema) {
  std::vector<std::vector<std::string>> rows;
  // A schema without a metric list gives no rows.
  if (!schema.Metrics) return rows;
  for (const auto& metric : *schema.Metrics) {
    rows.push_back({metric.Name, metric.Kind, deref(metric.Unit), metric.Description});
  }
  return rows;
}

}  // namespace tarn::cmd::device
