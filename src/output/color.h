#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarn::output {

// The colour helpers of one run's human output. Each returns the text unchanged when colour is
// off, and otherwise the text between its start sequence and the reset sequence ESC "[0m". Text
// bound for standard error uses the same decision as standard output. A default Colors is off.
class Colors {
 public:
  Colors() = default;
  explicit Colors(bool enabled) : enabled_(enabled) {}

  bool Enabled() const { return enabled_; }

  std::string Green(std::string_view text) const;   // ESC "[32m"
  std::string Red(std::string_view text) const;     // ESC "[31m"
  std::string Yellow(std::string_view text) const;  // ESC "[33m"
  std::string Grey(std::string_view text) const;    // ESC "[90m"
  std::string Bold(std::string_view text) const;    // ESC "[1m"

 private:
  // Every colour is this one constructor applied to its start sequence.
  std::string wrap(std::string_view start, std::string_view text) const;

  bool enabled_ = false;
};

// The rule behind a run's decision: colour only on a terminal and when no_color (the value of
// NO_COLOR, or nullopt when unset) is unset or empty.
bool DecideColor(bool out_is_terminal, const std::optional<std::string>& no_color);

}  // namespace tarn::output
