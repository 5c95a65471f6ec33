#pragma once

// Asking before a command acts on hardware.

#include <string>
#include <string_view>
#include <vector>

#include "cmd/device/clients.h"
#include "output/streams.h"

namespace tarn::cmd::device {

// The question before running command on device_id: one host, or the number of hosts and
// their aliases joined by ", ".
std::string commandPrompt(std::string_view command, std::string_view device_id,
                          const std::vector<namedClient>& clients);

// Writes "<question> [y/N]: " to io.err and reads one line of io.in, which need not be a
// terminal (a piped answer counts). Only "y" or "yes", in any case and with blanks around it,
// agrees; anything else, an empty line, a read error or the end of input before a newline
// refuses.
bool confirm(output::Streams& io, std::string_view question);

}  // namespace tarn::cmd::device
