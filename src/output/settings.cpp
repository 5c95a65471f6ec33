/*
 * Keeps the process-wide format and per-profile flag in function-local statics, each initialised
 * on first use. The format starts as "table" and the flag as false.
 */
#include "output/settings.h"

namespace tarn::output {

namespace {
std::string& format_storage() {
  static std::string format = "table";
  return format;
}
bool& per_profile_storage() {
  static bool per_profile = false;
  return per_profile;
}
}  // namespace

const std::string& Format() { return format_storage(); }
void SetFormat(std::string format) { format_storage() = std::move(format); }
bool PerProfile() { return per_profile_storage(); }
void SetPerProfile(bool per_profile) { per_profile_storage() = per_profile; }

}  // namespace tarn::output
