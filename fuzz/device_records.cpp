// The answers of the device-management service: every operation's reader, then the views and
// encodings that show a decoded answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/device_management/json.h"
#include "api/device_management/response_parsers.h"
#include "cmd/device/views/device.h"
#include "output/encode.h"

namespace {

namespace dm = tarn::api::device_management;

// Writes a decoded record the ways the commands do: JSON and YAML documents.
template <typename T>
void show(const T& record) {
  auto tree = dm::ToJSON(record);
  (void)tarn::output::EncodeJSON(tree);
  (void)tarn::output::EncodeYAML(tree);
}

template <typename Parsed>
void read(tarn::Result<Parsed> (*parse)(tarn::http::Response), const tarn::http::Response& raw) {
  auto parsed = parse(raw);
  if (!parsed) return;
  if constexpr (requires { parsed->JSON200; }) {
    if (parsed->JSON200) show(*parsed->JSON200);
  }
  if constexpr (requires { parsed->JSON202; }) {
    if (parsed->JSON202) show(*parsed->JSON202);
  }
}

// A device as the table reads it, as JSON text: the detail's open members left out.
std::string tableText(dm::Device device) {
  if (device.Detail) device.Detail->AdditionalProperties.reset();
  auto text = tarn::api::codec::ToJSONText(device);
  return text ? *text : std::string();
}

// The table's read of a device list (each device into one reused record, the quick walk first)
// against the full decode: the same verdict and message, and the same devices but for the
// detail's open members, which the table does not read.
void readEach(const tarn::http::Response& raw,
              const tarn::Result<dm::GetDevicesHTTPResponse>& full) {
  std::vector<std::string> devices;
  tarn::api::codec::ListSink<dm::Device> sink{.open_members_unused = true};
  sink.start = [&] { devices.clear(); };
  sink.each = [&](const dm::Device& device) { devices.push_back(tableText(device)); };
  auto each = dm::ParseGetDevicesHTTPResponseEach(raw, sink);
  if (each.has_value() != full.has_value()) __builtin_trap();
  if (!each) {
    if (each.error().message() != full.error().message()) __builtin_trap();
    return;
  }
  if (!sink.present) devices.clear();
  std::vector<std::string> expected;
  if (full->JSON200 && full->JSON200->Data) {
    for (const auto& device : *full->JSON200->Data) expected.push_back(tableText(device));
  }
  if (devices != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the operation and the status; the rest is the body.
  static const int kStatuses[] = {200, 202, 400, 401, 404, 409, 500, 503};
  tarn::http::Response raw;
  raw.status_code = kStatuses[(data[0] >> 4) % std::size(kStatuses)];
  raw.headers.Set("Content-Type", "application/json");
  raw.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 13) {
    case 0: {
      read(dm::ParseGetDevicesHTTPResponse, raw);
      auto parsed = dm::ParseGetDevicesHTTPResponse(raw);
      readEach(raw, parsed);
      if (parsed && parsed->JSON200 && parsed->JSON200->Data) {
        for (const auto& device : *parsed->JSON200->Data)
          (void)tarn::cmd::device::deviceToPairs(tarn::output::Colors(true), device);
      }
      break;
    }
    case 1: {
      auto parsed = dm::ParseGetDeviceHTTPResponse(raw);
      if (parsed && parsed->JSON200) {
        show(*parsed->JSON200);
        (void)tarn::cmd::device::deviceToPairs(tarn::output::Colors(true), parsed->JSON200->Data);
        (void)tarn::cmd::device::detailPairs(parsed->JSON200->Data.Detail);
      }
      break;
    }
    case 2:
      read(dm::ParseExecuteDeviceCommandHTTPResponse, raw);
      break;
    case 3:
      read(dm::ParseGetDeviceSettingsHTTPResponse, raw);
      break;
    case 4:
      read(dm::ParsePatchDeviceSettingsHTTPResponse, raw);
      break;
    case 5:
      read(dm::ParseGetDeviceTelemetryHTTPResponse, raw);
      break;
    case 6:
      read(dm::ParseGetDeviceTelemetryHistoryHTTPResponse, raw);
      break;
    case 7:
      read(dm::ParseGetEventsHTTPResponse, raw);
      break;
    case 8:
      read(dm::ParseGetHealthHTTPResponse, raw);
      break;
    case 9:
      read(dm::ParseCancelOperationHTTPResponse, raw);
      break;
    case 10:
      read(dm::ParseGetOperationHTTPResponse, raw);
      break;
    case 11:
      read(dm::ParseGetSettingsSchemaHTTPResponse, raw);
      break;
    default:
      read(dm::ParseGetTelemetrySchemaHTTPResponse, raw);
      break;
  }
  return 0;
}
