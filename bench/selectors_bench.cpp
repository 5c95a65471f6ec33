// What expanding the --profile selectors costs with 1,000 registered profiles: "all", a group of
// 500 mixed with plain aliases, and a plain list of ten aliases (no selector at all).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "config/selectors.h"

namespace {

using namespace tarn::config;

File thousandProfiles() {
  File file;
  for (int i = 0; i < 1000; ++i) file.Profiles[fmt::format("nas{:04}", i)] = Profile{.Host = "h"};
  return file;
}

Groups halfInAGroup() {
  Groups groups;
  for (int i = 0; i < 1000; i += 2) groups["even"].push_back(fmt::format("nas{:04}", i));
  return groups;
}

void expand(benchmark::State& state, const std::string& list) {
  const File file = thousandProfiles();
  const Groups groups = halfInAGroup();
  for (auto _ : state) {
    auto expanded = ExpandProfileList(list, file, [&] { return tarn::Result<Groups>(groups); });
    benchmark::DoNotOptimize(expanded);
  }
}

void BM_ExpandAll(benchmark::State& state) { expand(state, "all"); }
void BM_ExpandGroupAndAliases(benchmark::State& state) {
  expand(state, "nas0001,@even,nas0003,nas0002");
}
void BM_ExpandPlainList(benchmark::State& state) {
  expand(state, "nas0001,nas0002,nas0003,nas0004,nas0005,nas0006,nas0007,nas0008,nas0009,nas0010");
}

}  // namespace

BENCHMARK(BM_ExpandAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandGroupAndAliases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandPlainList)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
