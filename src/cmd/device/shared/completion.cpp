#include "cmd/device/shared/completion.h"

#include <algorithm>
#include <chrono>

#include "cmd/device/skeleton.h"
#include "core/strings.h"

namespace tarn::cmd::device {

namespace {

// Completion runs while the user waits at the prompt.
constexpr std::chrono::milliseconds kCompletionTimeout{2000};
// How many hosts completion asks at once without --parallel.
constexpr int kCompletionHostsAtOnce = 32;

// The devices of every host the line addresses, in host order; none from a host that fails.
std::vector<dm::Device> devicesOnHosts(cmdutil::Factory& f, cli::Command& cmd) {
  std::vector<dm::Device> devices;
  // The pre-run hook, which normally reads the run's settings, does not run for completion.
  auto settings = f.ReadSettings ? f.ReadSettings(f, cmd.Root()) : Result<cmdutil::RunSettings>();
  if (!settings) return devices;
  f.settings = std::move(*settings);
  // The hosts are asked at once, so that a silent one does not use up the others' time.
  if (!f.settings.parallel) f.settings.parallel = kCompletionHostsAtOnce;
  http::Context ctx = http::Context::Background().WithTimeout(kCompletionTimeout);
  auto results = CallEach(f, ctx, [](const http::Context& ctx, const dm::ClientWithResponses& c) {
    return FromResponse(c.GetDevicesWithResponse(ctx, dm::GetDevicesParams{}),
                        &dm::GetDevicesHTTPResponse::JSON200, &dm::GetDevicesResponse::Data);
  });
  if (!results) return devices;
  for (auto& result : *results) {
    if (result.Err || !result.Value) continue;
    for (auto& device : *result.Value) devices.push_back(std::move(device));
  }
  return devices;
}

void addOnce(std::vector<std::string>& list, const std::string& word) {
  if (!word.empty() && std::find(list.begin(), list.end(), word) == list.end()) {
    list.push_back(word);
  }
}

std::vector<std::string> deviceIds(cmdutil::Factory& f, cli::Command& cmd) {
  std::vector<std::string> ids;
  for (const auto& device : devicesOnHosts(f, cmd)) addOnce(ids, device.Id);
  return ids;
}

// The schema ids that the devices advertise for a capability ("telemetry", "settings").
std::vector<std::string> schemaIds(cmdutil::Factory& f, cli::Command& cmd,
                                   std::string_view capability) {
  std::vector<std::string> ids;
  for (const auto& device : devicesOnHosts(f, cmd)) {
    for (const auto& c : device.Capabilities.value_or(std::vector<dm::CapabilityDescriptor>{})) {
      if (c.Name == capability && c.Schema) addOnce(ids, *c.Schema);
    }
  }
  return ids;
}

// "device_id" for "get <device_id>" and "status [device_id]"; "" without an argument.
std::string firstArgName(const cli::Command& cmd) {
  std::vector<std::string> words = Split(cmd.use, ' ');
  if (words.size() < 2 || words[1].size() < 3) return "";
  return words[1].substr(1, words[1].size() - 2);
}

cli::ArgsCompleter firstArg(std::function<std::vector<std::string>(cli::Command&)> candidates) {
  return [candidates = std::move(candidates)](cli::Command& cmd, const cli::Args& args,
                                              std::string_view) {
    return args.empty() ? candidates(cmd) : std::vector<std::string>{};
  };
}

void walk(cmdutil::Factory& f, cli::Command& cmd, bool under_settings) {
  std::string arg = firstArgName(cmd);
  if (cmd.Runnable() && !cmd.complete_args) {
    if (arg == "device_id") {
      cmd.complete_args = firstArg([&f](cli::Command& c) { return deviceIds(f, c); });
    } else if (arg == "schema_id") {
      cmd.complete_args = firstArg([&f](cli::Command& c) { return schemaIds(f, c, "telemetry"); });
    }
  }
  if (cli::Flag* schema = cmd.Flags().Lookup("schema"); schema && under_settings) {
    schema->CompleteWithFunc(
        [&f](cli::Command& c, std::string_view) { return schemaIds(f, c, "settings"); });
  }
  for (const auto& child : cmd.Commands()) {
    walk(f, *child, under_settings || child->Name() == "settings");
  }
}

}  // namespace

void AddCompletions(cmdutil::Factory& f, cli::Command& group) { walk(f, group, false); }

}  // namespace tarn::cmd::device
