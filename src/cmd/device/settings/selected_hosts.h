#pragma once

// Asking before a settings change reaches hosts that --profile addressed through a selector
// ("all" or "@<group>") rather than one by one.

#include <string_view>

#include "cmd/device/skeleton.h"
#include "cmdutil/factory.h"
#include "output/streams.h"

namespace tarn::cmd::device {

// Unless yes, or --profile names every host plainly, lists the hosts (their number and aliases)
// and asks once with confirm; a refusal, or no answer on an input that is not a terminal, fails
// with "aborted" and how --yes skips the question. action completes "About to <action> on ...".
Result<void> ConfirmSelectedHosts(const cmdutil::Factory& f, const Hosts& hosts, bool yes,
                                  std::string_view action, output::Streams& io);

}  // namespace tarn::cmd::device
