#include "cmd/auth/status.h"

#include <fmt/format.h>

#include <latch>
#include <thread>

#include "cli/args.h"
#include "cmd/auth/commands.h"
#include "cmdutil/usage.h"
#include "config/file.h"
#include "config/host.h"
#include "core/queue.h"
#include "http/url.h"
#include "identity/probe.h"
#include "output/color.h"
#include "output/encode.h"
#include "render/render.h"
#include "tokens/tokencheck.h"

namespace tarn::cmd::auth {

namespace {

constexpr size_t kShortHashBytes = 8;

// What a checking thread hands to the collecting one.
struct indexedResult {
  size_t idx;
  profileEntry e;
  statusInfo info;
};

Result<void> runStatus(const http::NewClientFunc& clients, const std::string& config_path, bool all,
                       output::Streams& io) {
  auto file = config::Load(config_path);
  if (!file) return Fail(file.error());
  if (file->Profiles.empty()) {
    *io.out << "Not logged in to any TarnOS host. Run \"tarn auth login <host>\".\n" << std::flush;
    return Ok();
  }
  std::vector<profileEntry> entries;
  if (all || file->Current.empty()) {
    for (const auto& [alias, profile] : file->Profiles) entries.push_back({alias, profile});
  } else {
    auto it = file->Profiles.find(file->Current);
    entries.push_back({file->Current, it == file->Profiles.end() ? config::Profile{} : it->second});
  }

  auto ctx = http::Context::Background();
  if (entries.size() > 1) return runStatusAll(clients, ctx, entries, file->Current, io);
  statusInfo info = computeStatus(clients, ctx, entries[0]);
  if (output::IsStructured()) return output::Encode(io, ToJSON(info));
  printStatusBlock(io, entries[0].Alias == file->Current, entries[0].Alias, info);
  return Ok();
}

}  // namespace

statusInfo computeStatus(const http::NewClientFunc& clients, const http::Context& ctx,
                         const profileEntry& e) {
  const config::Profile& p = e.Profile;
  statusInfo info{.Host = http::RedactURL(p.Host),
                  .Username = unlessEmpty(p.Username),
                  .DeviceName = unlessEmpty(p.DeviceName),
                  .DeviceModel = unlessEmpty(p.DeviceModel),
                  .Insecure = onlyIfTrue(p.Insecure)};
  info.TokenState = tokens::checkToken(clients, ctx, p.Host, p.Token, p.Insecure);
  auto host_name = config::Hostname(p.Host);
  if (!host_name) {
    info.Error = fmt::format("invalid host: {}", host_name.error().message());
    return info;
  }
  auto identity =
      identity::ProbeWithTimeout(*clients(false), ctx, *host_name, identity::kDefaultProbeTimeout);
  if (!identity) {
    info.Error = fmt::format("unreachable: {}", identity.error().message());
    return info;
  }
  info.Reachable = true;
  info.OSVersion = unlessEmpty(identity->OSVersion);
  info.Hash = unlessEmpty(identity->Hash.substr(0, kShortHashBytes));
  return info;
}

Result<void> runStatusAll(const http::NewClientFunc& clients, const http::Context& ctx,
                          const std::vector<profileEntry>& entries, const std::string& current,
                          output::Streams& io) {
  Queue<indexedResult> queue;
  std::latch running(static_cast<std::ptrdiff_t>(entries.size()));
  std::vector<std::jthread> checkers;
  checkers.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    checkers.emplace_back([&, i] {
      queue.Send({i, entries[i], computeStatus(clients, ctx, entries[i])});
      running.count_down();
    });
  }
  std::jthread closer([&] {
    running.wait();
    queue.Close();
  });

  const bool structured = output::IsStructured();
  std::vector<statusInfo> results(entries.size());
  bool first = true;
  while (auto result = queue.Receive()) {
    if (!structured) {
      if (!first) *io.out << '\n';
      first = false;
      printStatusBlock(io, result->e.Alias == current, result->e.Alias, result->info);
    }
    results[result->idx] = std::move(result->info);
  }
  if (!structured) return Ok();

  auto document = nlohmann::ordered_json::array();
  for (size_t i = 0; i < entries.size(); ++i) {
    document.push_back(
        render::ToJSON(render::wrapped<statusInfo>{entries[i].Alias, std::move(results[i]), ""}));
  }
  return output::Encode(io, document);
}

void printStatusBlock(output::Streams& io, bool active, const std::string& alias,
                      const statusInfo& info) {
  *io.out << fmt::format("{} {}\n", active ? "*" : " ", output::Bold(alias));
  output::KV(io, statusPairs(info));
  io.out->flush();
}

std::vector<output::Pair> statusPairs(const statusInfo& info) {
  std::vector<output::Pair> pairs;
  pairs.emplace_back("Host", info.Host);
  if (info.DeviceName || info.DeviceModel) {
    pairs.emplace_back("Device", fmt::format("{} ({})", info.DeviceName.value_or(""),
                                             info.DeviceModel.value_or("")));
  }
  pairs.emplace_back("Token", colorTokenState(info.TokenState));
  if (info.Username) pairs.emplace_back("User", *info.Username);
  if (info.Insecure.value_or(false)) {
    pairs.emplace_back("TLS", "certificate verification skipped (--insecure)");
  }
  if (info.Reachable) {
    pairs.emplace_back(
        "Status", output::Green(fmt::format("reachable ({}, hash {})", info.OSVersion.value_or(""),
                                            info.Hash.value_or(""))));
  } else {
    pairs.emplace_back("Status", output::Red(info.Error.value_or("")));
  }
  return pairs;
}

std::string colorTokenState(const std::string& state) {
  if (state == "valid") return output::Green(state);
  if (state == "not set") return output::Grey(state);
  if (state.size() >= 7 && state.starts_with("unknown")) return output::Yellow(state);
  return output::Red(state);
}

std::unique_ptr<cli::Command> newStatusCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("status");
  cmd->short_help = "Show registered hosts, re-check connectivity, and verify the stored token";
  cmd->args = cmdutil::WithUsageOnError(cli::NoArgs);
  bool& all = cmd->MakeOptions<bool>();
  cmd->Flags().Bool(&all, "all", false, "check every registered host, not just the active one");
  cmd->run = [&all, &f](cli::Command&, const cli::Args&, output::Streams& io) {
    return runStatus(f.HTTPClient, f.config_path, all, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
