#include "app/run_settings.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace tarn::app {

namespace {

// The trace level: an explicit --debug wins; otherwise TARN_DEBUG, where "2" adds headers and
// any other value but "" and "0" means one line per exchange.
Result<int> debugLevel(const cmdutil::Factory& f, const cli::FlagSet& given) {
  if (given.Changed("debug")) {
    int level = f.globals.debug;
    if (level < 0 || level > 2) {
      return Fail(fmt::format("invalid --debug level {} (expected 0, 1 or 2)", level));
    }
    return level;
  }
  std::optional<std::string> env = f.Getenv ? f.Getenv("TARN_DEBUG") : std::nullopt;
  if (!env || env->empty() || *env == "0") return 0;
  return *env == "2" ? 2 : 1;
}

}  // namespace

Result<cmdutil::RunSettings> ReadRunSettings(const cmdutil::Factory& f, const cli::Command& root) {
  const cmdutil::GlobalOptions& globals = f.globals;
  const cli::FlagSet& given = root.PersistentFlags();
  const std::string& format = globals.output;
  if (format != "table" && format != "json" && format != "yaml") {
    return Fail(
        fmt::format("invalid output format {} (expected table, json or yaml)", Quote(format)));
  }
  if (globals.parallel < 1) {
    return Fail(fmt::format("invalid --parallel {} (expected 1 or more)", globals.parallel));
  }
  auto debug = debugLevel(f, given);
  if (!debug) return Fail(std::move(debug.error()));

  cmdutil::RunSettings settings;
  settings.output = format;
  settings.per_profile = globals.per_profile;
  if (given.Changed("parallel")) settings.parallel = globals.parallel;
  settings.color = f.settings.color;
  settings.debug = *debug;
  // Only an explicit --insecure (true or false) overrides what a profile stores.
  if (given.Changed("insecure")) settings.insecure = globals.insecure;
  return settings;
}

}  // namespace tarn::app
