#pragma once

#include <string>

#include "config/resolve.h"
#include "http/transport.h"

namespace tarn::config {

// Answers a 401 by renewing the profile's access token with the refresh token stored in the
// configuration file at config_path, saving the new tokens there, and repeating the request
// once with the new token and the same body.
class refreshingTransport : public http::Transport {
 public:
  refreshingTransport(http::TransportPtr base, std::string profile, RefreshFunc refresh,
                      bool insecure, std::string config_path)
      : base(std::move(base)),
        profile(std::move(profile)),
        refresh(std::move(refresh)),
        insecure(insecure),
        config_path(std::move(config_path)) {}

  Result<http::Response> RoundTrip(const http::Request& request) override;

 private:
  // Renews and stores the tokens; returns the new access token.
  Result<std::string> refreshAndPersist(const http::Context& ctx);

  http::TransportPtr base;
  std::string profile;
  RefreshFunc refresh;
  bool insecure;
  std::string config_path;
};

}  // namespace tarn::config
