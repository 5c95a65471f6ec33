#pragma once

#include <string>
#include <string_view>

namespace tarn::cmd::updatecmd {

// A version text in its normal form, "v" first (v0.2.7): surrounding white space removed; "",
// "dev" and "unknown" kept as they are; anything else without a leading "v" gets one.
std::string ensureV(std::string_view version);

// Whether two versions name the same release: byte-equal once one leading "v" is dropped from
// each. There is no ordering; any other difference (a downgrade too) is an update.
bool SameVersion(std::string_view a, std::string_view b);

}  // namespace tarn::cmd::updatecmd
