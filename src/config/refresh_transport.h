#pragma once

#include <mutex>
#include <string>

#include "config/lock.h"
#include "config/replace_file.h"
#include "config/resolve.h"
#include "http/transport.h"

namespace tarn::config {

// Answers a 401 by renewing the profile's access token with the refresh token stored in the
// configuration file at config_path, saving the new tokens there (config/token_store.h: the
// save is prepared before the renewal is sent, and no lock is held while the host answers), and
// repeating the request once with the new token and the same body.
class refreshingTransport : public http::Transport {
 public:
  refreshingTransport(http::TransportPtr base, std::string profile, RefreshFunc refresh,
                      bool insecure, std::string config_path, LockWaitNotice lock_wait = nullptr,
                      ReserveFunc reserve = nullptr)
      : base(std::move(base)),
        profile(std::move(profile)),
        refresh(std::move(refresh)),
        insecure(insecure),
        config_path(std::move(config_path)),
        lock_wait(std::move(lock_wait)),
        reserve(std::move(reserve)) {}

  Result<http::Response> RoundTrip(const http::Request& request) override;

 private:
  // Renews and stores the tokens; returns the new access token. sent is the token the refused
  // request carried.
  Result<std::string> refreshAndPersist(const http::Context& ctx, const std::string& sent);

  http::TransportPtr base;
  std::string profile;
  RefreshFunc refresh;
  bool insecure;
  std::string config_path;
  LockWaitNotice lock_wait;
  ReserveFunc reserve;
  // One renewal at a time: tasks refused while another renewed take its token rather than
  // spend the refresh token again.
  std::mutex renewing;
  std::string renewed_token;
};

}  // namespace tarn::config
