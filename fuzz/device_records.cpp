// The answers of the device-management service: every operation's reader, then the views and
// encodings that show a decoded answer.
#include <cstddef>
#include <cstdint>
#include <string>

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
