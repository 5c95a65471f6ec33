#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/lock.h"
#include "config/replace_file.h"
#include "core/error.h"
#include "core/rfc3339.h"
#include "http/context.h"
#include "http/transport.h"

namespace tarn::config {

// One resolved connection to a host.
struct Config {
  std::string Host;       // normalised base URL, never empty
  std::string Token;      // access token to send, or empty for none
  bool Insecure = false;  // skip TLS certificate verification
  std::string Profile;    // alias the connection came from, or empty
};

// What a token renewal yields; the caller stores all three as they come.
struct RefreshedTokens {
  std::string AccessToken;
  std::string RefreshToken;
  Time ExpiresAt;  // zero when unknown
};

// Renews an access token: (context, host as stored in the profile, refresh token, insecure).
using RefreshFunc =
    std::function<Result<RefreshedTokens>(const http::Context&, const std::string& host,
                                          const std::string& refresh_token, bool insecure)>;

// The global options, environment, clock and configuration file that resolution reads.
struct ResolveOptions {
  std::string host;              // --host
  std::string token;             // --token
  std::string profile;           // --profile, as typed
  std::optional<bool> insecure;  // --insecure, only when given on the command line
  // Sends the identity probe that discovers this machine for an unregistered "local"; without
  // one, that discovery fails with "no HTTP client".
  http::ClientPtr probe_client;
  // The configuration file (config::Path); "" when there is no home directory.
  std::string config_path;
  // TARN_HOST and TARN_TOKEN; unset and empty mean the same.
  std::optional<std::string> env_host;
  std::optional<std::string> env_token;
  // The time that decides whether a token is about to expire; Time::Now() when empty.
  std::function<Time()> now;
  // Told when storing renewed tokens has to wait for another process's lock.
  LockWaitNotice lock_wait;
  // Makes room on disk for the file before a renewal is sent; posix_fallocate when empty. A test
  // puts a failing one here to play a full disk.
  ReserveFunc reserve;
  // How many profiles are resolved (their tokens renewed) at once: --parallel; one after the
  // other when 1 or less.
  int parallel = 1;
};

inline constexpr std::string_view kDefaultHost = "http://127.0.0.1";
inline constexpr std::string_view kLocalAlias = "local";
// A token is renewed before use when it expires within this many seconds.
inline constexpr int64_t kRenewalMarginSeconds = 300;

// Turns the options (with TARN_HOST/TARN_TOKEN and the configuration file they name) into one
// Config per addressed profile, in the order of the --profile list, its selectors ("all",
// "@<group>") expanded first (config/selectors.h). Tokens about to expire are
// renewed through refresh (when given), up to options.parallel at once, each stored the moment it
// arrives (config/token_store.h); no lock is held while a host is asked. When several fail, the
// first one in the list's order is the error. A host that turns the refresh token down gets the
// error a hint to log in again.
Result<std::vector<Config>> ResolveProfiles(const http::Context& ctx, const RefreshFunc& refresh,
                                            const ResolveOptions& options);

// Splits a comma-separated --profile text: pieces trimmed, empty ones and repeats dropped,
// order of first appearance kept.
std::vector<std::string> splitProfileList(std::string_view text);

}  // namespace tarn::config
