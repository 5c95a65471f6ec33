/*
 * Wraps text in terminal colour sequences when colour is on. Each colour method passes its own
 * start sequence to wrap, and DecideColor holds the rule for switching colour on.
 */
#include "output/color.h"

namespace tarn::output {

std::string Colors::wrap(std::string_view start, std::string_view text) const {
  if (!enabled_) return std::string(text);
  // Each start sequence is passed without the ESC byte; wrap adds it here.
  std::string out = "\x1b";
  out.append(start);
  out.append(text);
  out += "\x1b[0m";
  return out;
}

std::string Colors::Green(std::string_view text) const { return wrap("[32m", text); }
std::string Colors::Red(std::string_view text) const { return wrap("[31m", text); }
std::string Colors::Yellow(std::string_view text) const { return wrap("[33m", text); }
std::string Colors::Grey(std::string_view text) const { return wrap("[90m", text); }
std::string Colors::Bold(std::string_view text) const { return wrap("[1m", text); }

bool DecideColor(bool out_is_terminal, const std::optional<std::string>& no_color) {
  // A NO_COLOR that is set but empty does not switch colour off.
  return out_is_terminal && (!no_color || no_color->empty());
}

}  // namespace tarn::output
