/*
 * Registers a host as a profile and makes it the current one. runLogin rejects conflicting flags
 * and an unusable alias, probes the address's identity endpoint, settles which certificate to
 * trust, and only then gathers credentials through chooseCredentials. That step either takes a
 * given token or exchanges a username and password for tokens. A single config::Update then writes
 * the profile, the current alias and the pin. newLoginCmd copies the flag-bound LoginOptions on
 * each run and fills in what flags cannot carry: whether --password was set, the global insecure
 * flag and TARN_TOKEN.
 */
#include <fmt/format.h>

#include <cstdlib>

#include "cli/args.h"
#include "cmd/auth/alias.h"
#include "cmd/auth/certificate.h"
#include "cmd/auth/commands.h"
#include "cmd/auth/prompt.h"
#include "cmdutil/usage.h"
#include "config/alias_check.h"
#include "config/host.h"
#include "config/lock.h"
#include "config/pins.h"
#include "core/strings.h"
#include "http/url.h"
#include "identity/probe.h"
#include "tokens/credentials.h"

namespace tarn::cmd::auth {

namespace {

// Holds the parsed flags plus three fields that are filled in at run time. The instance bound to
// the flags is copied before each use.
struct LoginOptions {
  std::string alias;
  std::string token;
  std::string username;
  std::string password;
  bool password_stdin = false;
  bool force = false;
  std::string accept_certificate;  // a SHA-256 fingerprint to pin
  bool insecure = false;           // the global --insecure
  std::string env_token;           // TARN_TOKEN
  bool password_given = false;     // --password, even as an empty text
};

// What a login stores: the token triple and the username it came from, if any.
struct Credentials {
  config::RefreshedTokens tokens;
  std::string username;
};

// opts is taken by value, so storing the prompted username and password here leaves the caller's
// copy unchanged.
Result<Credentials> chooseCredentials(const http::NewClientFunc& clients, const http::Context& ctx,
                                      LoginOptions opts, const std::string& host,
                                      output::Streams& io) {
  // The username prompt appears only on a terminal, and only when no username, --token or
  // TARN_TOKEN was supplied. An empty answer falls through to a registration without a token.
  if (opts.username.empty() && opts.token.empty() && opts.env_token.empty() && io.in_is_terminal) {
    auto answer = promptUsername(io);
    if (!answer) return Fail(Error::Wrapf(answer.error(), "reading username: {}"));
    opts.username = *answer;
  }
  // No username means token mode. --token wins over TARN_TOKEN, and when both are empty the
  // profile is stored with an empty access token.
  if (opts.username.empty()) {
    Credentials stored;
    stored.tokens.AccessToken = opts.token.empty() ? opts.env_token : opts.token;
    return stored;
  }
  // runLogin has already refused --password-stdin together with --password, with --token or
  // without --username, so a username is set here and standard input carries only the password.
  if (opts.password_stdin) {
    auto piped = ReadPipedPassword(io);
    if (!piped) return Fail(Error::Wrapf(piped.error(), "reading password: {}"));
    // An empty piped password is refused, while an empty line typed at the password prompt is
    // passed on.
    if (piped->empty()) return Fail("--password-stdin: the password on standard input is empty");
    opts.password = std::move(*piped);
  } else if (opts.password.empty()) {
    auto answer = promptPassword(io);
    if (!answer) return Fail(Error::Wrapf(answer.error(), "reading password: {}"));
    opts.password = *answer;
  }
  *io.err << fmt::format("Logging in to {} as {}...\n", http::RedactURL(host), opts.username)
          << std::flush;
  // The clients passed in are runLogin's login_clients, so the exchange uses the certificate
  // decision made there.
  auto exchanged =
      tokens::exchangeCredentials(clients, ctx, host, opts.username, opts.password, opts.insecure);
  if (!exchanged) return Fail(Error::Wrapf(exchanged.error(), "login failed: {}"));
  return Credentials{*exchanged, opts.username};
}

Result<void> runLogin(const http::NewClientFunc& clients, const PinnedClientFunc& pinned_clients,
                      const std::string& config_path, const config::LockWaitNotice& lock_wait,
                      const LoginOptions& opts, const std::string& argument, output::Streams& io) {
  // All flag conflicts are rejected before any network call or prompt.
  if (!opts.token.empty() && !opts.username.empty()) {
    return Fail("use either --token or --username/--password, not both");
  }
  if (opts.password_stdin) {
    if (opts.password_given) return Fail("use either --password or --password-stdin, not both");
    if (!opts.token.empty()) return Fail("use either --token or --password-stdin, not both");
    // Standard input carries the password, so it cannot answer a username prompt as well.
    if (opts.username.empty()) {
      return Fail(
          "--password-stdin needs --username: the username cannot be asked for on "
          "standard input, which carries the password");
    }
  }
  // An alias that --profile or "auth switch" could not name is refused before the host is
  // contacted.
  if (!opts.alias.empty()) {
    if (auto usable = config::CheckNewAlias(opts.alias); !usable) return usable;
  }
  std::string accept;
  if (!opts.accept_certificate.empty()) {
    // A pinned fingerprint and --insecure cannot be combined, so this pair is refused.
    if (opts.insecure) return Fail("use either --insecure or --accept-certificate, not both");
    auto fingerprint = http::ParseFingerprint(opts.accept_certificate);
    if (!fingerprint) return Fail(Error::Wrapf(fingerprint.error(), "--accept-certificate: {}"));
    accept = *fingerprint;
  }
  // host_name is what gets probed and what resolveAlias receives. The full argument is used again
  // below to build the stored host.
  auto host_name = config::Hostname(argument);
  if (!host_name) return Fail(host_name.error());

  // The identity check comes first: nothing is asked for, and no credential is sent, until the
  // address has shown itself to be a TarnOS device.
  *io.err << fmt::format("Checking {}:{} for a TarnOS device...\n", *host_name,
                         identity::kIdentityPort)
          << std::flush;
  auto ctx = http::Context::Background();
  // The probe client is requested with false, so the identity check does not follow --insecure.
  // Its failure ends the login before anything is prompted for.
  auto info =
      identity::ProbeWithTimeout(*clients(false), ctx, *host_name, identity::kDefaultProbeTimeout);
  if (!info) {
    return Fail(
        Error::Wrapf(info.error(), "{}\nis this address a TarnOS device on the same network?"));
  }
  // The stored host is built from the argument together with the probe's result, which is passed
  // by pointer.
  auto host = config::HostWithDiscoveredPort(argument, &*info);
  if (!host) return Fail(host.error());

  // The certificate is settled before any credential is sent. From here on the login trusts
  // exactly what it decided, not the pins stored for other profiles.
  std::string pin;
  http::NewClientFunc login_clients = clients;
  // The certificate is chosen only without --insecure and when a pinning factory exists. Otherwise
  // pin stays empty and the plain factory is used for the credential exchange.
  if (!opts.insecure && pinned_clients) {
    auto chosen = chooseCertificate(pinned_clients, ctx, *host, accept, io);
    if (!chosen) return Fail(chosen.error());
    pin = *chosen;
    // The lambda captures pin, clients and pinned_clients by reference. All three are locals or
    // parameters of runLogin, and login_clients is used only within this call. Requests marked
    // insecure go to the plain factory, and all others are pinned to pin.
    login_clients = [&](bool insecure) {
      return insecure ? clients(true) : pinned_clients(pin, nullptr);
    };
  }

  // Credentials are gathered only after the certificate is settled, so a password is sent only
  // under the trust chosen above.
  auto credentials = chooseCredentials(login_clients, ctx, opts, *host, io);
  if (!credentials) return Fail(credentials.error());

  std::string alias;
  // The alias is resolved inside the update callback, against the file as it is at that moment. If
  // resolveAlias fails, the callback returns its error before the profile is assigned.
  auto saved = config::Update(
      config_path,
      [&](config::File& file) -> Result<void> {
        auto chosen = resolveAlias(file, opts.alias, *host, *host_name, *info, opts.force);
        if (!chosen) return Fail(chosen.error());
        alias = *chosen;
        // Assignment replaces any profile already stored under this alias, including its tokens.
        file.Profiles[alias] = config::Profile{
            .Host = *host,
            .Token = credentials->tokens.AccessToken,
            .Username = credentials->username,
            .Insecure = opts.insecure,
            .DeviceHash = info->Hash,
            .DeviceName = info->DeviceName,
            .DeviceModel = info->DeviceModel,
            .RefreshToken = credentials->tokens.RefreshToken,
            .TokenExpiresAt = credentials->tokens.ExpiresAt,
        };
        // The new profile becomes current, whatever was current before.
        file.Current = alias;
        // Under the same lock: the new profile's pin, or none (a pin of the profile it replaces
        // must not outlive it).
        return config::SetPin(config_path, alias, pin);
      },
      lock_wait);
  // A failure in alias resolution, in the write or in SetPin is returned here, before anything is
  // printed.
  if (!saved) return saved;

  *io.out << fmt::format("Logged in as {} ({}, {})\n", Quote(alias), info->DeviceName,
                         info->DeviceModel)
          << fmt::format("Host:  {}\n", http::RedactURL(*host));
  // pin is non-empty only when chooseCertificate returned a fingerprint.
  if (!pin.empty()) *io.out << fmt::format("Pinned certificate: {}\n", pin);
  // A registration without a token gets this hint. That happens after an empty username answer or
  // when no credential option and no TARN_TOKEN were given.
  if (credentials->tokens.AccessToken.empty()) {
    *io.out << "No token stored. Use --token or --username to authenticate if this host "
               "requires it.\n";
  }
  io.out->flush();
  return Ok();
}

}  // namespace

std::unique_ptr<cli::Command> newLoginCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("login <host>");
  cmd->short_help = "Register a TarnOS host and switch to it";
  cmd->long_help =
      "Register a TarnOS host and switch to it.\n"
      "\n"
      "The host is first confirmed to be a real TarnOS device by querying its identity\n"
      "endpoint on port 9527; no credentials are needed for that check. The host may be a\n"
      "bare address (\"10.0.0.75\") or include a scheme and gateway port\n"
      "(\"http://10.0.0.75:8080\") when the gateway is not on the default port.\n"
      "\n"
      "There are four ways to store a token:\n"
      "  --token <token>                     a token obtained manually\n"
      "  (no credential options)             prompts for a username interactively; press\n"
      "                                      Enter to skip and register without credentials\n"
      "  --username <user>                   prompts for the password (masked)\n"
      "  --username <user> --password <pw>   fully non-interactive\n"
      "  --username <user> --password-stdin  the same, with the password read from standard\n"
      "                                      input (up to the first newline), which keeps it\n"
      "                                      off the command line and out of the process list\n"
      "\n"
      "With none of these the host is registered without a token, which is only useful for\n"
      "a host that serves the API without one.\n"
      "\n"
      "An https host whose certificate is not trusted has its certificate's SHA-256\n"
      "fingerprint shown and, once you agree, pinned: later connections to the profile\n"
      "accept exactly that certificate. --accept-certificate <fingerprint> pins it without\n"
      "asking. SSL_CERT_FILE, SSL_CERT_DIR and CURL_CA_BUNDLE name a private certificate\n"
      "authority to trust instead.";
  cmd->example =
      "  tarn auth login 10.0.0.75\n"
      "  tarn auth login 10.0.0.75 --alias home --username admin\n"
      "  tarn auth login 10.0.0.75 --username admin --password <password>\n"
      "  printf '%s\\n' \"$PW\" | tarn auth login 10.0.0.75 --username admin --password-stdin\n"
      "  tarn auth login 10.0.0.75 --token <token>";
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));

  // opts is a reference obtained from the command, and run captures it by reference.
  auto& opts = cmd->MakeOptions<LoginOptions>();
  cli::FlagSet& flags = cmd->Flags();
  flags.String(&opts.alias, "alias", "",
               "name for this host (default: derived from its device name)");
  flags.String(&opts.token, "token", "",
               "access token for the Authorization header (env TARN_TOKEN)");
  flags.String(&opts.username, "username", "", "TarnOS username; exchanged for a token via login")
      .Short('u');
  flags.String(&opts.password, "password", "", "password for --username (prompted if omitted)");
  flags.Bool(&opts.password_stdin, "password-stdin", false,
             "read the password for --username from standard input (up to the first newline)");
  flags.Bool(&opts.force, "force", false, "overwrite an existing profile with the same alias");
  flags.String(&opts.accept_certificate, "accept-certificate", "",
               "pin the https host's certificate with this SHA-256 fingerprint, for a host whose "
               "certificate is not trusted");

  cmd->run = [&opts, &f](cli::Command& self, const cli::Args& args,
                         output::Streams& io) -> Result<void> {
    // Copying on each invocation keeps the run-time fields out of the flag-bound options.
    LoginOptions run_opts = opts;
    // Changed tells --password "" apart from an absent flag, which an empty string alone cannot
    // do.
    run_opts.password_given = self.Changed("password");
    run_opts.insecure = f.globals.insecure;
    // An unset TARN_TOKEN becomes empty, which is treated the same as no token.
    run_opts.env_token = f.Getenv("TARN_TOKEN").value_or("");
    return runLogin(f.HTTPClient, f.HTTPClientWithPin, f.config_path, f.LockWait, run_opts,
                    args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::auth
