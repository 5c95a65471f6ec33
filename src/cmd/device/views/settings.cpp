/*
 * Turns per-profile settings documents into output. renderSettingsDocuments picks the key-value
 * fan view only in table mode and only when every successful result carries the fan settings
 * schema; otherwise every result goes to the JSON renderer. The fan view is built in two layers:
 * settingsDocumentPairs decodes the document's loose values as FanSettings and puts schema and
 * resource version first, then fanSettingsPairs lists every stored setting with its meaning,
 * greying the ones the current mode ignores. curveOneLiner condenses each curve to a single cell,
 * and no state is shared between calls.
 */
#include "cmd/device/views/settings.h"

#include <fmt/format.h>

#include "cmd/device/views/device.h"
#include "output/color.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

// The mode followed by what it means, for the three modes the host knows; any other mode
// (also an empty one) as it is.
std::string modeText(const std::string& mode) {
  if (mode == "auto") return mode + " (backplane firmware control, not software curve control)";
  if (mode == "manual") return mode + " (fixed percent, governor loop not running)";
  if (mode == "policy") return mode + " (curve/governor control loop, the smart default)";
  return mode;
}

// An absent curve and a present but empty curve both give an empty cell, so the view cannot tell
// them apart.
std::string curveText(const std::optional<std::vector<dm::CurvePoint>>& curve) {
  return curve ? curveOneLiner(*curve) : std::string();
}

// Whether the table view can show the results: at least one success, all of them fan settings.
bool allFanSettings(const std::vector<render::HostResult<dm::SettingsDocument>>& results) {
  // Stays false when every result failed, so a run with only errors falls through to the JSON
  // path, which still reports them.
  bool any = false;
  for (const auto& result : results) {
    if (result.Err) continue;
    // Only the Schema field is compared, not the values; a single successful non-fan document
    // sends the whole list to JSON.
    if (result.Value.Schema != dm::FanSettingsSchemaID) return false;
    any = true;
  }
  return any;
}

}  // namespace

Result<void> renderSettingsDocuments(
    cli::Command& cmd, output::Streams& io,
    const std::vector<render::HostResult<dm::SettingsDocument>>& results) {
  // Structured output never takes the key-value branch, whatever the schemas are.
  if (!output::IsStructured(io) && allFanSettings(results)) {
    return render::KV(io, results, [&](const dm::SettingsDocument& document) {
      return settingsDocumentPairs(io.color, document.ResourceVersion, document.Schema,
                                   document.Values);
    });
  }
  // In table mode too: JSON is the only form that shows any schema.
  return render::JSON(
      io, [&] { cmd.SilenceErrors(); }, results);
}

std::vector<output::Pair> settingsDocumentPairs(const output::Colors& color,
                                                std::string_view resource_version,
                                                std::string_view schema,
                                                const std::optional<dm::Object>& values) {
  // When decoding fails, the schema and resource version are not shown at all; only the single
  // marker pair is returned.
  auto fan = dm::ConvertJSON<dm::FanSettings>(values);
  if (!fan) return {{"schema", "(unrecognized)"}};
  std::vector<output::Pair> pairs{{"Schema", std::string(schema)},
                                  {"Resource version", std::string(resource_version)}};
  for (auto& pair : fanSettingsPairs(color, *fan)) pairs.push_back(std::move(pair));
  return pairs;
}

std::vector<output::Pair> fanSettingsPairs(const output::Colors& color, const dm::FanSettings& s) {
  // The colour follows the numeric Percent, and the text carries the sign: Percent 45 gives "45%".
  std::string percent =
      heatPercent(color, fmt::format("{}%", s.Percent), static_cast<double>(s.Percent));
  // Any mode other than exactly "manual" gets the note, including unknown or empty modes.
  if (s.Mode != "manual") {
    percent += "  " + color.Grey("(stored, inactive outside manual mode)");
  }
  std::vector<output::Pair> pairs{{"Mode", modeText(s.Mode)}, {"Percent", std::move(percent)}};
  // The note row has an empty key and sits just above the governor settings and curves it refers
  // to.
  if (s.Mode != "policy") {
    pairs.emplace_back("", color.Grey("(the following are stored, inactive outside policy mode)"));
  }
  pairs.emplace_back(
      "Min percent",
      fmt::format("{}%  (hard floor on the target regardless of curves)", s.MinPercent));
  pairs.emplace_back("Down count",
                     fmt::format("{} ticks  (a lower target must hold this many ticks before "
                                 "ramp-down is allowed; reset by any rise)",
                                 s.DownCount));
  pairs.emplace_back("Ramp down",
                     fmt::format("{}%/tick  (max decrease per tick once ramp-down starts; upshifts "
                                 "are instant, no ramp-up limit)",
                                 s.RampDown));
  pairs.emplace_back("Deadband",
                     fmt::format("{}%  (a target within this much below current is left alone, no "
                                 "change, no hold timer started)",
                                 s.Deadband));
  pairs.emplace_back(
      "Lookahead",
      fmt::format("{} ticks  (extrapolates a rising trend this far ahead to preempt the curve "
                  "threshold)",
                  s.Lookahead));
  pairs.emplace_back("Interval", fmt::format("{}s  (control loop tick period)", s.IntervalSecs));
  // Each curve is shown in a fixed order, hdd, nvme, board, whether or not the mode uses it.
  pairs.emplace_back("Curve hdd", curveText(s.Curves.Hdd));
  pairs.emplace_back("Curve nvme", curveText(s.Curves.Nvme));
  pairs.emplace_back("Curve board", curveText(s.Curves.Board));
  return pairs;
}

// Points {45,30} and {60,80} give "45C->30% 60C->80%". The space is added only before a point that
// follows another, so there is never a leading or trailing blank.
std::string curveOneLiner(const std::vector<dm::CurvePoint>& curve) {
  std::string text;
  for (const dm::CurvePoint& point : curve) {
    if (!text.empty()) text.push_back(' ');
    text += fmt::format("{}C->{}%", point.TemperatureC, point.Percent);
  }
  return text;
}

}  // namespace tarn::cmd::device
