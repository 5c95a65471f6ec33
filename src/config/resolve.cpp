#include "config/resolve.h"

#include "config/file.h"
#include "config/groups.h"
#include "config/host.h"
#include "config/selectors.h"
#include "config/token_store.h"
#include "core/bounded_run.h"
#include "core/strings.h"
#include "http/url.h"
#include "identity/probe.h"

namespace tarn::config {

namespace {

// The length of the white space character at s[i], or 0: the ASCII spaces (space, tab, line
// feed, carriage return, vertical tab, form feed) and the Unicode ones (NEL, no-break space,
// Ogham space mark, the spaces of the General Punctuation block, ideographic space).
size_t spaceLength(std::string_view s, size_t i) {
  static constexpr std::string_view kMultiByte[] = {
      "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
      "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  char c = s[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  for (auto sp : kMultiByte) {
    if (s.substr(i).starts_with(sp)) return sp.size();
  }
  return 0;
}

std::string_view trimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    size_t n = spaceLength(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    bool trimmed = false;
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
      size_t i = s.size() - back;
      if (spaceLength(s, i) == back) {
        s.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return s;
}

// This machine, when it runs TarnOS and is not registered as "local": used for this run only.
Result<Profile> discoverLocal(const http::Context& ctx, const http::ClientPtr& client) {
  if (!client) return Fail("no HTTP client");
  auto info = identity::ProbeWithTimeout(*client, ctx, "127.0.0.1", std::chrono::seconds(3));
  if (!info) return Fail(info.error());
  auto host = HostWithDiscoveredPort(kDefaultHost, &*info);
  if (!host) return Fail(host.error());
  Profile p;
  p.Host = *host;
  p.DeviceHash = info->Hash;
  p.DeviceName = info->DeviceName;
  p.DeviceModel = info->DeviceModel;
  return p;
}

struct Resolved {
  Config config;
};

// A word of the shell command line: as it is when the shell leaves it alone, else in single
// quotes.
std::string shellWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-_.:/@%+=,").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "refreshing token for profile <alias>: <why>"; when the host turned the refresh token down,
// with how to get going again.
Error renewalError(Error why, const std::string& alias, const std::string& host) {
  if (why.code() != RefreshTokenRejected()) {
    return Error::Wrapf(std::move(why), "refreshing token for profile {}: {}", Quote(alias));
  }
  return Error::Wrapf(std::move(why),
                      "refreshing token for profile {0}: {3}\nlog in again: run \"tarn auth "
                      "login {1} --alias {2}\"",
                      Quote(alias), shellWord(http::RedactURL(host)), shellWord(alias));
}

Result<Resolved> resolveOne(const http::Context& ctx, const File& file, const RefreshFunc& refresh,
                            const ResolveOptions& options, const std::string& alias) {
  std::string effective = alias.empty() ? file.Current : alias;
  Profile profile;
  if (!effective.empty()) {
    if (auto it = file.Profiles.find(effective); it != file.Profiles.end()) {
      profile = it->second;
    } else if (effective == kLocalAlias) {
      auto local = discoverLocal(ctx, options.probe_client);
      if (!local) {
        return Fail(Error::Wrapf(local.error(),
                                 "no such profile {}, and this machine doesn't look like a TarnOS "
                                 "device ({}) \u2014 see \"tarn auth login 127.0.0.1\"",
                                 Quote(effective)));
      }
      profile = *local;
    } else {
      return Fail(Error::Format("no such profile {} (see \"tarn auth list\")", Quote(effective)));
    }
  }

  Resolved out;
  const std::string env_token = options.env_token.value_or("");
  if (!effective.empty() && options.token.empty() && env_token.empty() && refresh &&
      !profile.RefreshToken.empty() &&
      (options.now ? options.now() : Time::Now()).AddSeconds(kRenewalMarginSeconds) >
          profile.TokenExpiresAt) {
    TokenStore store{options.config_path, options.reserve, options.lock_wait};
    auto renewed = RenewAndStore(ctx, refresh, store, effective, profile, profile.Insecure);
    if (!renewed) return Fail(renewalError(renewed.error(), effective, profile.Host));
    profile.Token = renewed->AccessToken;
    profile.RefreshToken = renewed->RefreshToken;
    profile.TokenExpiresAt = renewed->ExpiresAt;
  }

  std::string host = options.host;
  if (host.empty()) host = options.env_host.value_or("");
  if (host.empty()) host = profile.Host;
  if (host.empty()) host = kDefaultHost;
  auto normalized = NormalizeHost(host);
  if (!normalized) return Fail(normalized.error());

  out.config.Host = *normalized;
  out.config.Insecure = options.insecure.value_or(profile.Insecure);
  out.config.Token = !options.token.empty() ? options.token
                     : !env_token.empty()   ? env_token
                                            : profile.Token;
  out.config.Profile = effective;
  return out;
}

}  // namespace

std::vector<std::string> splitProfileList(std::string_view text) {
  std::vector<std::string> aliases;
  if (text.empty()) return aliases;
  for (const auto& piece : Split(text, ',')) {
    std::string alias(trimUnicodeSpace(piece));
    if (alias.empty()) continue;
    bool seen = false;
    for (const auto& kept : aliases) seen = seen || kept == alias;
    if (!seen) aliases.push_back(std::move(alias));
  }
  return aliases;
}

Result<std::vector<Config>> ResolveProfiles(const http::Context& ctx, const RefreshFunc& refresh,
                                            const ResolveOptions& options) {
  // Read without the lock: a save replaces the file in one rename. Renewals store their tokens
  // themselves, each under the lock for its own read-change-write only.
  auto file = Load(options.config_path);
  if (!file) return Fail(file.error());

  auto list =
      ExpandProfileList(options.profile, *file, [&] { return LoadGroups(options.config_path); });
  if (!list) return Fail(list.error());
  auto aliases = std::move(list->aliases);
  if (aliases.empty()) aliases.emplace_back();
  if (aliases.size() > 1 && (!options.host.empty() || !options.token.empty())) {
    return Fail(Error::Format(
        "--host/--token cannot be combined with multiple --profile values ({}); each profile "
        "already has its own host and token",
        Quote(options.profile)));
  }

  // Each task reads the file and writes only its own slot; the renewals store their tokens under
  // the configuration lock. One after the other, the first failure stops the rest, as the error
  // is then known.
  std::vector<std::optional<Result<Resolved>>> resolved(aliases.size());
  bool failed = false;  // read and written only when the tasks run on the calling thread
  RunBounded(aliases.size(), options.parallel, [&](size_t i) {
    if (options.parallel <= 1 && failed) return;
    resolved[i] = resolveOne(ctx, *file, refresh, options, aliases[i]);
    if (options.parallel <= 1) failed = !*resolved[i];
  });
  std::vector<Config> configs;
  for (auto& one : resolved) {
    if (!*one) return Fail(std::move(one->error()));
    configs.push_back(std::move((*one)->config));
  }
  return configs;
}

}  // namespace tarn::config
