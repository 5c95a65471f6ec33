// Typed decoding of the largest answers the device commands read (a device list and a telemetry
// history window) against a bare nlohmann parse of the same bytes.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "api/device_management/model.h"

namespace {

using namespace tarn::api::device_management;

// Builds one record per device with an id and name unique to i and a zone that cycles through 0 to
// 3 (i % 4).
std::string DeviceList(int count) {
  std::string out = R"({"data":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += fmt::format(
        R"({{"id":"fan-8086:1001-i2c0-{0}","kind":"fan","name":"Fan {0}","state":"online",)"
        R"("capabilities":[{{"name":"telemetry","schema":"fan.telemetry.v1"}},)"
        R"({{"name":"settings","schema":"fan.settings.v1"}},)"
        R"({{"name":"power","commands":["power-on","power-off"]}}],)"
        R"("relations":[{{"target":"zone-{1}","type":"member-of"}}],)"
        R"("detail":{{"type":"cpu","cores":8,"threads":16,"package_id":{1},"model":"Xeon E-2388G"}}}})",
        i, i % 4);
  }
  out += "]}";
  return out;
}

// The time is i read as seconds into the day: for i = 3725 it is 01:02:05.5. The temperature
// cycles through 40 to 59 with ".3" appended so it parses as a fraction, and rpm is 1200 + i.
std::string TelemetryHistory(int count) {
  std::string out = R"({"data":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += fmt::format(R"({{"time":"2026-07-01T{:02}:{:02}:{:02}.5+02:00","metrics":)"
                       R"({{"temp_c":{}.3,"duty_percent":{},"rpm":{}}}}})",
                       (i / 3600) % 24, (i / 60) % 60, i % 60, 40 + i % 20, 30 + i % 70, 1200 + i);
  }
  out += "]}";
  return out;
}

// This is the baseline: it only builds the nlohmann tree, with no typed records.
void BareParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  // Setting bytes processed makes the report show throughput, so the two inputs of different sizes
  // can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Decodes straight from the text into the typed response, the path the commands take.
template <typename T>
void TypedDecode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = FromJSONText<T>(text);
    // A failed decode marks the run with the decoder's message, but the loop keeps timing.
    if (!value) state.SkipWithError(value.error().message().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The function-local static builds the text once, at its first call. Because that call is an
// argument evaluated before the timed loop starts, building the text is never timed.
const std::string& Devices() {
  static const std::string text = DeviceList(1000);
  return text;
}

const std::string& History() {
  static const std::string text = TelemetryHistory(10000);
  return text;
}

void BM_Devices1000_BareParse(benchmark::State& state) { BareParse(state, Devices()); }
void BM_Devices1000_TypedDecode(benchmark::State& state) {
  TypedDecode<GetDevicesResponse>(state, Devices());
}
void BM_History10000_BareParse(benchmark::State& state) { BareParse(state, History()); }
void BM_History10000_TypedDecode(benchmark::State& state) {
  TypedDecode<GetDeviceTelemetryHistoryResponse>(state, History());
}
// The history is decoded once before the loop, so only ToJSONText is timed; this benchmark reports
// no byte throughput.
void BM_History10000_Encode(benchmark::State& state) {
  auto history = *FromJSONText<GetDeviceTelemetryHistoryResponse>(History());
  for (auto _ : state) {
    auto text = ToJSONText(history);
    benchmark::DoNotOptimize(text);
  }
}

// Milliseconds suit inputs of this size, where one decode runs well above a microsecond.
BENCHMARK(BM_Devices1000_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Devices1000_TypedDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History10000_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History10000_TypedDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History10000_Encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
