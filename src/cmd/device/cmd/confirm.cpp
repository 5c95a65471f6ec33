/*
 * Asks for consent before a device command runs. commandPrompt names the single target or lists
 * every host alias. confirm writes the question to the error stream and reads one line of input,
 * accepting only y or yes.
 */
#include "cmd/device/cmd/confirm.h"

#include <fmt/format.h>

#include <istream>

#include "core/strings.h"

namespace tarn::cmd::device {

std::string commandPrompt(std::string_view command, std::string_view device_id,
                          const std::vector<namedClient>& clients) {
  // With three clients a, b and c the question ends "on 3 hosts: a, b, c. Continue?".
  if (clients.size() == 1) {
    return fmt::format("About to run {} on device {}. Continue?", Quote(command), device_id);
  }
  std::vector<std::string> aliases;
  aliases.reserve(clients.size());
  for (const auto& client : clients) aliases.push_back(client.Profile);
  return fmt::format("About to run {} on device {} on {} hosts: {}. Continue?", Quote(command),
                     device_id, clients.size(), Join(aliases, ", "));
}

bool confirm(output::Streams& io, std::string_view question) {
  *io.err << question << " [y/N]: " << std::flush;
  std::string line;
  std::getline(*io.in, line);
  // getline sets eof when the input ended before a newline: an unfinished answer is no answer.
  if (io.in->fail() || io.in->eof()) return false;
  // For example, "  YES " trims and lower-cases to "yes" and is accepted.
  std::string answer = ToLower(TrimSpace(line));
  return answer == "y" || answer == "yes";
}

}  // namespace tarn::cmd::device
