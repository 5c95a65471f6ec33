#pragma once

#include <string>
#include <string_view>

namespace tarn::output {

// Colour helpers for human output. Each returns the text unchanged when colour is off, and
// otherwise the text between its start sequence and the reset sequence ESC "[0m". Text bound
// for standard error uses the same decision as standard output.
std::string Green(std::string_view text);   // ESC "[32m"
std::string Red(std::string_view text);     // ESC "[31m"
std::string Yellow(std::string_view text);  // ESC "[33m"
std::string Grey(std::string_view text);    // ESC "[90m"
std::string Bold(std::string_view text);    // ESC "[1m"

// Whether colour is on. Decided once, on first use: standard output of Current() is a terminal
// and NO_COLOR is unset or empty. The program takes the decision at start-up by calling this
// before any command runs.
bool ColorEnabled();
// Replaces the decision; for tests.
void SetColorEnabled(bool enabled);
// The rule behind the decision: colour only on a terminal and when no_color (the value of
// NO_COLOR, or null when unset) is unset or empty.
bool DecideColor(bool out_is_terminal, const char* no_color);

}  // namespace tarn::output
