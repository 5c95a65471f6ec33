#pragma once

#include <string>

#include "config/resolve.h"
#include "http/transport.h"

namespace tarn::config {

// Answers a 401 by renewing the profile's access token with its stored refresh token, saving
// the new tokens, and repeating the request once with the new token and the same body.
class refreshingTransport : public http::Transport {
 public:
  refreshingTransport(http::TransportPtr base, std::string profile, RefreshFunc refresh,
                      bool insecure)
      : base(std::move(base)),
        profile(std::move(profile)),
        refresh(std::move(refresh)),
        insecure(insecure) {}

  Result<http::Response> RoundTrip(const http::Request& request) override;

 private:
  // Renews and stores the tokens; returns the new access token.
  Result<std::string> refreshAndPersist(const http::Context& ctx);

  http::TransportPtr base;
  std::string profile;
  RefreshFunc refresh;
  bool insecure;
};

}  // namespace tarn::config
