/*
 * Normalises version text to a leading "v" and compares versions for equality only. For example, "
 * 0.2.7 " becomes "v0.2.7", which SameVersion counts as equal to "0.2.7".
 */
#include "cmd/updatecmd/version.h"

#include "core/strings.h"

namespace tarn::cmd::updatecmd {

std::string ensureV(std::string_view version) {
  std::string_view v = TrimSpace(version);
  if (v.empty() || v == "dev" || v == "unknown" || v.starts_with('v')) return std::string(v);
  return "v" + std::string(v);
}

bool SameVersion(std::string_view a, std::string_view b) {
  if (a.starts_with('v')) a.remove_prefix(1);
  if (b.starts_with('v')) b.remove_prefix(1);
  return a == b;
}

}  // namespace tarn::cmd::updatecmd
