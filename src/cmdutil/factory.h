#pragma once

// What commands depend on, built once per run by app/ and handed down the command tree: the
// global options as parsed, the base HTTP clients, token renewal, the clock, the environment and
// the configuration file's location. A command never builds an HTTP client or reads the process
// environment itself; tests build a Factory with fakes in its place.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cmdutil/clock.h"
#include "cmdutil/random.h"
#include "cmdutil/run_settings.h"
#include "config/lock.h"
#include "config/resolve.h"
#include "core/duration.h"
#include "http/transport.h"
#include "output/streams.h"

namespace tarn::cmdutil {

// The root's global options as parsed, bound where the root declares them. Commands read the
// run's settings (Factory::settings) made from them, not these.
struct GlobalOptions {
  std::string host;     // --host
  std::string token;    // --token
  std::string profile;  // --profile, as typed
  bool insecure = false;
  std::string output = "table";
  bool per_profile = false;
  int debug = 0;               // --debug: 1 traces every HTTP exchange, 2 adds headers
  int parallel = 1;            // --parallel: profiles asked at once
  Duration request_timeout{};  // --request-timeout: the longest one HTTP exchange may take
  std::string jq;              // --jq: a jq program over the JSON document
};

struct Factory {
  GlobalOptions globals;
  // The run's settings: filled by the root's pre-run hook (through ReadSettings) before an action
  // runs; the colour decision is taken before that, at start-up.
  RunSettings settings;
  // Reads the run's settings from the global options, which of them the root's command line gave,
  // and the environment; an invalid value (--output xml) is the error. Completion, for which the
  // pre-run hook does not run, calls it too.
  std::function<Result<RunSettings>(const Factory& f, const cli::Command& root)> ReadSettings;
  // The base HTTP client for a TLS setting: the shared default one, or one that skips
  // certificate verification.
  http::NewClientFunc HTTPClient;
  // Token renewal at a host's user service, for profile resolution and the refresh transport.
  config::RefreshFunc Refresh;
  std::shared_ptr<const Clock> clock;
  // A variable of the environment, nullopt when unset.
  std::function<std::optional<std::string>(std::string_view name)> Getenv;
  // The version stamped into this build ("0.2.7"), for update and skill.
  std::function<std::string()> Version;
  // The cryptographic random source (idempotency keys of device commands).
  RandomBytesFunc RandomBytes;
  // The running executable's path with links resolved: the file that update replaces.
  std::function<Result<std::string>()> Executable;
  // Turns the HTTP trace on for the rest of the run, at a level (1 or 2), on io's error stream.
  std::function<void(int level, output::Streams& io)> StartTrace;
  // The configuration file (config::Path of the home directory); "" when there is no home
  // directory, which reads as no file and fails to save.
  std::string config_path;
  // Shows a line on the run's standard error when a command waits for another tarn process's
  // configuration lock; tasks of the run may call it at once.
  config::LockWaitNotice LockWait;
  // A verifying HTTP client whose certificate check the caller chooses instead of the pins of
  // the registered profiles: pin ("" for none) is the fingerprint of the one certificate accepted
  // besides those the trust store vouches for, and seen (when set) records the certificate each
  // handshake presents. Login uses it to show and pin a host's certificate.
  std::function<http::ClientPtr(const std::string& pin,
                                std::shared_ptr<http::SeenCertificates> seen)>
      HTTPClientWithPin;
  // Sets the limits of every HTTP exchange for the clients HTTPClient gives from then on; the
  // pre-run hook calls it with the run's settings, before any client is made.
  std::function<void(const http::ExchangeLimits& limits)> LimitExchanges;
  // The public key the releases on the portal are signed with (portal/checksums.h), built in
  // with TARN_RELEASE_PUBLIC_KEY: update and skill install only what its signature covers.
  // Empty when the build has none, and then no signature is asked for.
  std::string release_key;

  // The resolve options the global options, the environment, the clock, the configuration
  // file and the run's settings give.
  config::ResolveOptions ResolveOptions() const;
};

}  // namespace tarn::cmdutil
