#include "app/run_settings.h"

#include <fmt/format.h>

#include <chrono>

#include "core/duration.h"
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

// A duration from an environment variable: nullopt when unset or empty; above zero or an error.
Result<std::optional<Duration>> durationFromEnv(const cmdutil::Factory& f, const char* name) {
  std::optional<std::string> text = f.Getenv ? f.Getenv(name) : std::nullopt;
  if (!text || text->empty()) return std::nullopt;
  auto d = ParseDuration(*text);
  if (!d) return Fail(Error::Wrapf(std::move(d.error()), "invalid {}: {}", name));
  if (*d <= Duration::zero()) {
    return Fail(
        fmt::format("invalid {} {} (expected a duration above 0, e.g. 30s)", name, Quote(*text)));
  }
  return *d;
}

// Whole milliseconds, rounded up so that a limit never shrinks to nothing.
std::chrono::milliseconds toMs(Duration d) {
  return std::chrono::ceil<std::chrono::milliseconds>(d);
}

// The limits of every HTTP exchange: --request-timeout (else TARN_REQUEST_TIMEOUT) as the total,
// none by default. TARN_STALL_TIMEOUT shortens the stall time for tests; users have no reason to
// change it, so no help text names it.
Result<http::ExchangeLimits> exchangeLimits(const cmdutil::Factory& f, const cli::FlagSet& given) {
  http::ExchangeLimits limits;
  if (given.Changed("request-timeout")) {
    if (f.globals.request_timeout <= Duration::zero()) {
      return Fail(
          fmt::format("invalid --request-timeout {} (expected a duration above 0, e.g. 30s)",
                      FormatDuration(f.globals.request_timeout)));
    }
    limits.total = toMs(f.globals.request_timeout);
  } else {
    auto env = durationFromEnv(f, "TARN_REQUEST_TIMEOUT");
    if (!env) return Fail(std::move(env.error()));
    if (*env) limits.total = toMs(**env);
  }
  auto stall = durationFromEnv(f, "TARN_STALL_TIMEOUT");
  if (!stall) return Fail(std::move(stall.error()));
  if (*stall) limits.stall = toMs(**stall);
  return limits;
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
  // --jq reads the JSON document, so it implies -o json and refuses any other format given.
  const bool jq = given.Changed("jq");
  if (jq && given.Changed("output") && format != "json") {
    return Fail(fmt::format("--jq filters JSON output and can't be combined with -o {}", format));
  }
  if (globals.parallel < 1) {
    return Fail(fmt::format("invalid --parallel {} (expected 1 or more)", globals.parallel));
  }
  auto debug = debugLevel(f, given);
  if (!debug) return Fail(std::move(debug.error()));
  auto limits = exchangeLimits(f, given);
  if (!limits) return Fail(std::move(limits.error()));

  cmdutil::RunSettings settings;
  settings.output = jq ? "json" : format;
  if (jq) settings.jq = globals.jq;
  settings.per_profile = globals.per_profile;
  if (given.Changed("parallel")) settings.parallel = globals.parallel;
  settings.color = f.settings.color;
  settings.debug = *debug;
  // Only an explicit --insecure (true or false) overrides what a profile stores.
  if (given.Changed("insecure")) settings.insecure = globals.insecure;
  settings.exchange_limits = *limits;
  return settings;
}

}  // namespace tarn::app
