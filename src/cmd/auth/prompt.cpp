#include "cmd/auth/prompt.h"

#include <istream>
#include <optional>

#include "cmd/auth/echo_off.h"
#include "core/strings.h"

namespace tarn::cmd::auth {

namespace {

void stripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// One line of input. *complete tells whether it ended in a newline (false at the end of input).
Result<std::string> readLine(std::istream& in, bool* complete) {
  std::string line;
  std::getline(in, line);
  if (in.bad()) return Fail("read error");
  *complete = !in.eof();
  stripLineEnd(line);
  return line;
}

}  // namespace

Result<std::string> promptUsername(output::Streams& io) {
  *io.err << "Username (leave empty to register without credentials): " << std::flush;
  bool complete = false;
  return readLine(*io.in, &complete);
}

Result<std::string> promptPassword(output::Streams& io) {
  *io.err << "Password: " << std::flush;
  bool complete = false;
  if (io.in_is_terminal && io.in_fd >= 0) {
    Result<std::string> password;
    {
      EchoOff quiet(io.in_fd);
      password = readLine(*io.in, &complete);
    }
    *io.err << "\n" << std::flush;
    // An empty line is a (possibly empty) password; only the end of input with nothing typed
    // is an error, as with a closed terminal.
    if (password && !complete && password->empty()) return Fail("EOF");
    return password;
  }
  auto password = readLine(*io.in, &complete);
  if (!password) return password;
  if (!complete) return Fail("EOF");
  return password;
}

Result<std::string> ReadPipedPassword(output::Streams& io) {
  std::string line;
  {
    // No prompt, but no echo either when the "pipe" turns out to be a terminal.
    std::optional<EchoOff> quiet;
    if (io.in_is_terminal && io.in_fd >= 0) quiet.emplace(io.in_fd);
    std::getline(*io.in, line);
  }
  if (io.in->bad()) return Fail("read error");
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

bool confirmYes(output::Streams& io, std::string_view question) {
  *io.err << question << " [y/N]: " << std::flush;
  bool complete = false;
  auto line = readLine(*io.in, &complete);
  if (!line || !complete) return false;
  std::string answer = ToLower(TrimSpace(*line));
  return answer == "y" || answer == "yes";
}

}  // namespace tarn::cmd::auth
