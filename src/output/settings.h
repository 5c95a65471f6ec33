#pragma once

#include <string>

namespace tarn::output {

// Process-wide presentation settings, written once by the root's pre-run hook before a
// command's action runs and only read afterwards.
const std::string& Format();  // "table", "json" or "yaml"; "table" until set
void SetFormat(std::string format);
bool PerProfile();
void SetPerProfile(bool per_profile);

}  // namespace tarn::output
