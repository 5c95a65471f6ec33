/*
 * Reports the sign-in state of registered hosts. runStatus loads the configuration and the
 * certificate pins, then picks either the active profile or every profile. A single entry goes
 * straight to computeStatus, and several go to runStatusAll. computeStatus folds the token check,
 * the host parse and the identity probe into one statusInfo and reports failures in its Error
 * field rather than failing. statusPairs and colorTokenState turn that record into the coloured
 * key/value block that printStatusBlock writes; structured output encodes the records instead.
 */
#include "cmd/auth/status.h"

#include <fmt/format.h>

#include <mutex>

#include "cli/args.h"
#include "cmd/auth/commands.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/run_settings.h"
#include "cmdutil/usage.h"
#include "config/file.h"
#include "config/host.h"
#include "config/pins.h"
#include "core/bounded_run.h"
#include "http/url.h"
#include "identity/probe.h"
#include "output/color.h"
#include "output/encode.h"
#include "render/render.h"
#include "tokens/tokencheck.h"

namespace tarn::cmd::auth {

namespace {

// Only the first 8 characters of the identity hash are reported; a shorter hash is kept whole
// because substr stops at the end of the string.
constexpr size_t kShortHashBytes = 8;

Result<void> runStatus(const http::NewClientFunc& clients, const std::string& config_path, bool all,
                       const cmdutil::RunSettings& settings, output::Streams& io) {
  auto file = config::Load(config_path);
  if (!file) return Fail(file.error());
  // Having no profiles is not an error: the login hint is printed and the command succeeds before
  // the pins are even read.
  if (file->Profiles.empty()) {
    *io.out << "Not logged in to any TarnOS host. Run \"tarn auth login <host>\".\n" << std::flush;
    return Ok();
  }
  auto pins = config::LoadPins(config_path);
  if (!pins) return Fail(pins.error());
  // A profile without a pin maps to an empty string, which UnlessEmpty later turns into an absent
  // PinnedCertificate.
  auto pinOf = [&](const std::string& alias) {
    auto it = pins->find(alias);
    return it == pins->end() ? std::string() : it->second;
  };
  std::vector<profileEntry> entries;
  // With no active alias recorded, every profile is checked exactly as if --all had been given.
  if (all || file->Current.empty()) {
    for (const auto& [alias, profile] : file->Profiles) {
      entries.push_back({alias, profile, pinOf(alias)});
    }
  } else {
    // An active alias that no longer names a profile is still checked, with a default Profile, so
    // its block appears instead of the command failing.
    auto it = file->Profiles.find(file->Current);
    entries.push_back({file->Current, it == file->Profiles.end() ? config::Profile{} : it->second,
                       pinOf(file->Current)});
  }

  auto ctx = http::Context::Background();
  if (entries.size() > 1) {
    // Every host at once unless --parallel limits it.
    const int limit = settings.Limit(static_cast<int>(entries.size()));
    return runStatusAll(clients, ctx, entries, file->Current, limit, io);
  }
  // entries holds exactly one element here: the empty case returned early and the else branch
  // always pushes one, so entries[0] is valid.
  statusInfo info = computeStatus(clients, ctx, entries[0]);
  // A single host in structured mode is encoded as one bare object, whereas runStatusAll emits a
  // list of records wrapped with their aliases.
  if (output::IsStructured(io)) return output::Encode(io, ToJSON(info));
  printStatusBlock(io, entries[0].Alias == file->Current, entries[0].Alias, info);
  return Ok();
}

}  // namespace

statusInfo computeStatus(const http::NewClientFunc& clients, const http::Context& ctx,
                         const profileEntry& e) {
  const config::Profile& p = e.Profile;
  statusInfo info{.Host = http::RedactURL(p.Host),
                  .Username = UnlessEmpty(p.Username),
                  .DeviceName = UnlessEmpty(p.DeviceName),
                  .DeviceModel = UnlessEmpty(p.DeviceModel),
                  .Insecure = OnlyIfTrue(p.Insecure)};
  // An insecure profile checks no certificate, so its pin plays no part.
  if (!p.Insecure) info.PinnedCertificate = UnlessEmpty(e.Pin);
  // The token is checked before the host name is parsed, so TokenState is filled in even when the
  // host turns out to be invalid or unreachable.
  info.TokenState = tokens::checkToken(clients, ctx, p.Host, p.Token, p.Insecure);
  auto host_name = config::Hostname(p.Host);
  if (!host_name) {
    info.Error = fmt::format("invalid host: {}", host_name.error().message());
    return info;
  }
  // The probe goes to the bare host name with the default timeout; on failure Reachable stays
  // false and Error explains why.
  auto identity =
      identity::ProbeWithTimeout(*clients(false), ctx, *host_name, identity::kDefaultProbeTimeout);
  if (!identity) {
    info.Error = fmt::format("unreachable: {}", identity.error().message());
    return info;
  }
  info.Reachable = true;
  info.OSVersion = UnlessEmpty(identity->OSVersion);
  info.Hash = UnlessEmpty(identity->Hash.substr(0, kShortHashBytes));
  return info;
}

Result<void> runStatusAll(const http::NewClientFunc& clients, const http::Context& ctx,
                          const std::vector<profileEntry>& entries, const std::string& current,
                          int limit, output::Streams& io) {
  const bool structured = output::IsStructured(io);
  // results is sized up front so that each task writes only its own slot; the mutex is needed for
  // printing, not for these writes.
  std::vector<statusInfo> results(entries.size());
  std::mutex printing;  // guards io and first
  bool first = true;
  // In table mode the blocks appear in the order the checks finish, not in the order of entries.
  RunBounded(entries.size(), limit, [&](size_t i) {
    results[i] = computeStatus(clients, ctx, entries[i]);
    if (structured) return;
    std::lock_guard lock(printing);
    // A blank line separates consecutive blocks, and none precedes the first one printed.
    if (!first) *io.out << '\n';
    first = false;
    printStatusBlock(io, entries[i].Alias == current, entries[i].Alias, results[i]);
  });
  if (!structured) return Ok();

  // Structured output is a list in entries order, each record wrapped with its alias; results[i]
  // is moved because it is not read again.
  auto document = nlohmann::ordered_json::array();
  for (size_t i = 0; i < entries.size(); ++i) {
    document.push_back(
        render::ToJSON(render::wrapped<statusInfo>{entries[i].Alias, std::move(results[i]), ""}));
  }
  return output::Encode(io, document);
}

void printStatusBlock(output::Streams& io, bool active, const std::string& alias,
                      const statusInfo& info) {
  *io.out << fmt::format("{} {}\n", active ? "*" : " ", io.color.Bold(alias));
  output::KV(io, statusPairs(io.color, info));
  // Flushing after each block makes concurrent results visible as soon as each host is done.
  io.out->flush();
}

std::vector<output::Pair> statusPairs(const output::Colors& color, const statusInfo& info) {
  std::vector<output::Pair> pairs;
  pairs.emplace_back("Host", info.Host);
  // Device appears when either the name or the model is known; with only a model of "X1" it reads
  // " (X1)".
  if (info.DeviceName || info.DeviceModel) {
    pairs.emplace_back("Device", fmt::format("{} ({})", info.DeviceName.value_or(""),
                                             info.DeviceModel.value_or("")));
  }
  pairs.emplace_back("Token", colorTokenState(color, info.TokenState));
  if (info.Username) pairs.emplace_back("User", *info.Username);
  // Insecure takes precedence over a pin; computeStatus never sets a pin for an insecure profile
  // anyway.
  if (info.Insecure.value_or(false)) {
    pairs.emplace_back("TLS", "certificate verification skipped (--insecure)");
  } else if (info.PinnedCertificate) {
    pairs.emplace_back("TLS", "pinned " + *info.PinnedCertificate);
  }
  if (info.Reachable) {
    pairs.emplace_back(
        "Status", color.Green(fmt::format("reachable ({}, hash {})", info.OSVersion.value_or(""),
                                          info.Hash.value_or(""))));
  } else {
    // An unreachable host with no Error recorded shows an empty red status.
    pairs.emplace_back("Status", color.Red(info.Error.value_or("")));
  }
  return pairs;
}

std::string colorTokenState(const output::Colors& color, const std::string& state) {
  if (state == "valid") return color.Green(state);
  if (state == "not set") return color.Grey(state);
  // Any state starting with "unknown", such as "unknown: timeout", is shown in yellow.
  if (state.size() >= 7 && state.starts_with("unknown")) return color.Yellow(state);
  return color.Red(state);
}

std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("status");
  cmd->short_help = "Show registered hosts, re-check connectivity, and verify the stored token";
  cmd->json = {cmdutil::ObjectOf<statusInfo>().Note(
      "The hosts are those checked: the active one, or with --all every registered host.")};
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  bool& all = cmd->MakeOptions<bool>();
  cmd->Flags().Bool(&all, "all", false, "check every registered host, not just the active one");
  // run captures all by reference and reads it only when the command runs, after the flags have
  // been parsed into it.
  cmd->run = [&all, &f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runStatus(f.HTTPClient, f.config_path, all, f.settings, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
