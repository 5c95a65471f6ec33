/*
 * Asks before a settings change when --profile picked hosts through a selector.
 * profileUsesSelector loads the configuration and expands the profile list, with group loading
 * passed as a callback, to learn whether a selector was involved. ConfirmSelectedHosts skips all
 * of this for --yes or a plainly listed profile. Otherwise it names every connected host and asks
 * once.
 */
#include "cmd/device/settings/selected_hosts.h"

#include <fmt/format.h>

#include "cmd/device/cmd/confirm.h"
#include "config/groups.h"
#include "config/selectors.h"
#include "core/strings.h"

namespace tarn::cmd::device {

namespace {

// Whether --profile reaches hosts through a selector.
Result<bool> profileUsesSelector(const cmdutil::Factory& f) {
  // Without --profile no selector is involved, so no configuration is read.
  if (f.globals.profile.empty()) return false;
  auto file = config::Load(f.config_path);
  if (!file) return Fail(std::move(file.error()));
  auto list = config::ExpandProfileList(f.globals.profile, *file,
                                        [&] { return config::LoadGroups(f.config_path); });
  if (!list) return Fail(std::move(list.error()));
  return list->selected;
}

}  // namespace

Result<void> ConfirmSelectedHosts(const cmdutil::Factory& f, const Hosts& hosts, bool yes,
                                  std::string_view action, output::Streams& io) {
  // --yes is checked first, so it also avoids loading the configuration.
  if (yes) return Ok();
  auto selected = profileUsesSelector(f);
  if (!selected) return Fail(std::move(selected.error()));
  if (!*selected) return Ok();
  std::vector<std::string> aliases;
  // The aliases come from the connected clients. Two hosts a and b give "About to <action> on 2
  // hosts: a, b. Continue?"
  for (const auto& client : hosts.Clients()) aliases.push_back(client.Profile);
  std::string question = fmt::format("About to {} on {} {}: {}. Continue?", action, aliases.size(),
                                     aliases.size() == 1 ? "host" : "hosts", Join(aliases, ", "));
  if (confirm(io, question)) return Ok();
  return Fail(
      "aborted\n--profile chose these hosts through a selector; add --yes to go ahead without "
      "this question");
}

}  // namespace tarn::cmd::device
