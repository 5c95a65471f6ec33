// Decoders of the largest answers (500 devices, 10000 history points) side by side: a nlohmann
// tree then the records (what tarn did first), the streaming reader tarn uses, and simdjson's
// On-Demand API over the same records (when libsimdjson-dev is installed).
//
//   build/bench/decode_bench                          Google Benchmark timings
//   build/bench/decode_bench --repeat <decoder> <n>   decode n times and exit: for instruction
//       counts, valgrind --tool=callgrind with n=0 and n=20; the difference over 20 is the cost
//       of one decode. Decoders: tree, reader, simdjson (devices), and the same with -history.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "api/device_management/model.h"
#ifdef TARN_HAVE_SIMDJSON
#include "bench/simdjson_reader.h"
#endif

namespace {

using namespace tarn::api::device_management;

// A device list shaped like tarn-sim's answers (about 350 bytes a device).
std::string DeviceList(int count) {
  std::string out = R"({"data":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += fmt::format(
        R"({{"capabilities":[{{"name":"telemetry","schema":"fan.telemetry.v1"}},)"
        R"({{"name":"settings","schema":"fan.settings.v1"}},)"
        R"({{"commands":["power-on","power-off"],"name":"power"}}],)"
        R"("detail":{{"cores":8,"package_id":{1},"threads":16,"type":"cpu"}},)"
        R"("id":"fan-8086:1001-i2c0-{0}","kind":"fan","name":"Fan {0}",)"
        R"("relations":[{{"target":"zone-{1}","type":"member-of"}}],"state":"online"}})",
        i, i % 4);
  }
  out += "]}";
  return out;
}

std::string TelemetryHistory(int count) {
  std::string out = R"({"data":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += fmt::format(R"({{"metrics":{{"duty_percent":{},"rpm":{},"temp_c":{}.3}},)"
                       R"("time":"2026-07-01T{:02}:{:02}:{:02}.5+02:00"}})",
                       30 + i % 70, 1200 + i, 40 + i % 20, (i / 3600) % 24, (i / 60) % 60, i % 60);
  }
  out += "]}";
  return out;
}

const std::string& Devices() {
  static const std::string text = DeviceList(500);
  return text;
}

const std::string& History() {
  static const std::string text = TelemetryHistory(10000);
  return text;
}

template <typename T>
bool Tree(const std::string& text) {
  auto value = FromJSON<T>(nlohmann::json::parse(text));
  benchmark::DoNotOptimize(value);
  return value.has_value();
}

template <typename T>
bool Reader(const std::string& text) {
  auto value = FromJSONText<T>(text);
  benchmark::DoNotOptimize(value);
  return value.has_value();
}

#ifdef TARN_HAVE_SIMDJSON
// The body copied into a buffer with simdjson's padding, as a transport would have to.
template <typename T>
bool Simdjson(const std::string& text) {
  static simdjson::ondemand::parser parser;
  std::string padded;
  padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  padded = text;
  T value{};
  auto error = tarn::bench_simdjson::ReadDocument(parser, padded, padded.capacity(), value);
  benchmark::DoNotOptimize(value);
  return error == simdjson::SUCCESS;
}
#endif

const std::map<std::string, std::function<bool()>>& Decoders() {
  static const std::map<std::string, std::function<bool()>> decoders{
      {"tree", [] { return Tree<GetDevicesResponse>(Devices()); }},
      {"reader", [] { return Reader<GetDevicesResponse>(Devices()); }},
      {"tree-history", [] { return Tree<GetDeviceTelemetryHistoryResponse>(History()); }},
      {"reader-history", [] { return Reader<GetDeviceTelemetryHistoryResponse>(History()); }},
#ifdef TARN_HAVE_SIMDJSON
      {"simdjson", [] { return Simdjson<GetDevicesResponse>(Devices()); }},
      {"simdjson-history", [] { return Simdjson<GetDeviceTelemetryHistoryResponse>(History()); }},
#endif
  };
  return decoders;
}

void Run(benchmark::State& state, const std::string& name, size_t bytes) {
  const auto& decode = Decoders().at(name);
  for (auto _ : state) {
    if (!decode()) state.SkipWithError("decoding failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void RegisterAll() {
  for (const auto& [name, decode] : Decoders()) {
    size_t bytes = name.ends_with("-history") ? History().size() : Devices().size();
    benchmark::RegisterBenchmark(
        name.c_str(), [name = name, bytes](benchmark::State& state) { Run(state, name, bytes); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--repeat") == 0) {
    auto it = Decoders().find(argv[2]);
    if (it == Decoders().end()) {
      fmt::print(stderr, "unknown decoder {}\n", argv[2]);
      return 2;
    }
    // Build the input outside the counted part either way.
    (void)Devices().size(), (void)History().size();
    for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
      if (!it->second()) return 1;
    }
    return 0;
  }
  fmt::print("devices: {} bytes, history: {} bytes\n", Devices().size(), History().size());
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
