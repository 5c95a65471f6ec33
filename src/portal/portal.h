#pragma once

// The distribution portal: a plain HTTPS file server that publishes tarn's releases and its
// agent skill. This client fetches one file at a time into memory.
//
//   <base>/dl/latest.txt                  the latest release's version
//   <base>/dl/<version>/checksums.txt     SHA-256 checksums of that release's files
//   <base>/dl/<version>/checksums.txt.sig its Ed25519 signature, for builds with a release key
//   <base>/dl/<version>/<archive>         a release archive
//   <base>/dl/<version>/skill.tar.gz      the release's copy of the skill, listed in checksums.txt
//   <base>/skill.tar.gz                   the current agent skill

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "http/context.h"
#include "http/transport.h"

namespace tarn::portal {

// The portal used when TARNCTL_PORTAL does not name another one.
extern const char* const kDefaultBase;
// Each request, redirects and body included, must finish within this time.
inline constexpr std::chrono::seconds kRequestTimeout{300};
// A body is kept up to this many bytes; the rest is dropped without an error.
inline constexpr size_t kMaxBody = 64 << 20;

using Getenv = std::function<std::optional<std::string>(std::string_view name)>;

// The portal's base address: TARNCTL_PORTAL without its trailing slashes when it is set and not
// empty, kDefaultBase otherwise.
std::string BaseFromEnv(const Getenv& env);

class Client {
 public:
  // http: the shared client (certificate verification on); base as BaseFromEnv gives it.
  Client(http::ClientPtr http, std::string base) : http_(std::move(http)), base_(std::move(base)) {}

  const std::string& Base() const { return base_; }

  // The body of a GET of url when the portal answers 200. Transport failures (the time-out
  // included) come back unchanged; any other status fails with "GET <url>: 404 Not Found".
  Result<std::string> Fetch(const http::Context& ctx, const std::string& url) const;

  // The version in <base>/dl/latest.txt with surrounding white space removed, exactly as
  // published (an empty file gives ""). Errors read "resolve latest version: <fetch error>".
  Result<std::string> Latest(const http::Context& ctx) const;

 private:
  http::ClientPtr http_;
  std::string base_;
};

}  // namespace tarn::portal
