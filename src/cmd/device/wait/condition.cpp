/*
 * Parses the --for expression into a WaitCondition and judges single observations against it.
 * ParseWaitCondition splits at the first operator character, reads the operator against
 * kOperators, and validates the subject, the value and, for metrics, the number. ObserveState and
 * ObserveTelemetry turn one fetched device or telemetry sample into a met flag plus the text the
 * time-out message shows.
 */
#include "cmd/device/wait/condition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "cmd/device/views/device.h"
#include "core/strings.h"

namespace tarn::cmd::device {

namespace {

// Two-character operators are tried first so that ">=1200" is read as ">=" and "1200", not as ">"
// and "=1200"; "==" precedes "=" so it is consumed whole.
constexpr std::string_view kOperators[] = {"<=", ">=", "!=", "==", "=", "<", ">"};

bool validName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
  });
}

bool compare(float lhs, std::string_view op, float rhs) {
  if (op == "<") return lhs < rhs;
  if (op == "<=") return lhs <= rhs;
  if (op == ">") return lhs > rhs;
  if (op == ">=") return lhs >= rhs;
  if (op == "!=") return lhs != rhs;
  return lhs == rhs;
}

}  // namespace

Result<WaitCondition> ParseWaitCondition(std::string_view expr) {
  std::string_view text = TrimSpace(expr);
  auto invalid = [&](std::string_view why) {
    return Fail(Error::Format("invalid --for {}: {}", Quote(text), why));
  };
  // The subject ends at the first of these characters, so a name can never contain <, >, ! or =.
  size_t at = text.find_first_of("<>!=");
  if (at == std::string_view::npos) {
    return invalid("expected <name><operator><value>, e.g. state=online or temperature_c<45");
  }
  WaitCondition cond;
  cond.text = std::string(text);
  cond.subject = std::string(TrimSpace(text.substr(0, at)));
  std::string_view rest = text.substr(at);
  for (std::string_view op : kOperators) {
    if (HasPrefix(rest, op)) {
      cond.op = op == "==" ? "=" : std::string(op);
      rest.remove_prefix(op.size());
      break;
    }
  }
  cond.value = std::string(TrimSpace(rest));
  // The operator is still empty when the rest starts with a lone "!". A value holding a further
  // operator character, as in "a<b<c" (value "b<c"), is refused.
  if (cond.op.empty() || !validName(cond.subject) || cond.value.empty() ||
      cond.value.find_first_of("<>!=") != std::string::npos) {
    return invalid("expected <name><operator><value>, e.g. state=online or temperature_c<45");
  }
  // A state value is any non-empty text; it is not checked against known states.
  if (cond.OnState()) {
    if (cond.op != "=" && cond.op != "!=") return invalid("the state takes = or != only");
    return cond;
  }
  double number = 0;
  const char* end = cond.value.data() + cond.value.size();
  // from_chars refuses a leading "+" and trailing text, so "+45" and "45C" fail. The float cast
  // rejects values too large for single precision, such as 1e39, because they become infinite.
  auto [ptr, ec] = std::from_chars(cond.value.data(), end, number);
  if (ec != std::errc() || ptr != end || !std::isfinite(static_cast<float>(number))) {
    return invalid(fmt::format("{} is not a number", Quote(cond.value)));
  }
  // Metrics are single precision: compare with the value as the device would report it.
  cond.number = static_cast<float>(number);
  return cond;
}

WaitObservation ObserveState(const WaitCondition& cond, const dm::Device& device) {
  std::string state(device.State);
  bool equal = state == cond.value;
  // An exact, case-sensitive text match; seen always reports the state the device actually had.
  return {cond.op == "=" ? equal : !equal, "state=" + state};
}

WaitObservation ObserveTelemetry(const WaitCondition& cond, const dm::DeviceTelemetry& telemetry) {
  const std::string& name = cond.subject;
  const auto& invalid = telemetry.InvalidMetrics;
  // A metric listed as invalid counts as not met even when a value for it is also present.
  if (invalid && std::find(invalid->begin(), invalid->end(), name) != invalid->end()) {
    return {false, name + " invalid"};
  }
  if (!telemetry.Metrics) return {false, name + " not reported"};
  auto it = telemetry.Metrics->find(name);
  if (it == telemetry.Metrics->end()) return {false, name + " not reported"};
  // seen uses the shortest float32 text, e.g. "temperature_c=51.2".
  return {compare(it->second, cond.op, cond.number), name + "=" + FormatFloat32(it->second)};
}

}  // namespace tarn::cmd::device
