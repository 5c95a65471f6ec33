#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::auth {

// Asks on standard error for a username and reads one line of standard input. The end of input
// ends the answer without error; trailing carriage returns and newlines are removed.
Result<std::string> promptUsername(output::Streams& io);

// Asks on standard error for a password. On a terminal the line is read with echo off (and a
// newline written afterwards, since the user's Enter was not echoed); otherwise one line is
// read, and the end of input before a newline is an error.
Result<std::string> promptPassword(output::Streams& io);

// Reads a password from standard input for --password-stdin: the text up to the first newline
// (or the end of input), less one carriage return before the newline. Nothing is prompted or
// echoed; the rest of the input stays unread.
Result<std::string> ReadPipedPassword(output::Streams& io);

// Writes "<question> [y/N]: " to standard error and reads one line. Only "y" or "yes", in any
// case and with blanks around it, agrees; anything else, an empty line, a read error or the end
// of input before a newline refuses.
bool confirmYes(output::Streams& io, std::string_view question);

}  // namespace tarn::cmd::auth
