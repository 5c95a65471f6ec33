#pragma once

// Renewing a profile's tokens without losing them. A host rotates refresh tokens: once it has
// answered a renewal, the refresh token sent is dead and the answer holds the only tokens that
// work. So the file's replacement is prepared before anything is sent (a full disk fails then,
// with nothing spent), the configuration lock is not held while the host answers (other tarn
// processes keep working meanwhile), and the answer is written the moment it arrives.

#include <string>
#include <system_error>

#include "config/file.h"
#include "config/lock.h"
#include "config/replace_file.h"
#include "config/resolve.h"
#include "http/context.h"

namespace tarn::config {

// The code that a RefreshFunc's error carries when the host turned the refresh token down: it
// is no longer valid, and only a new login gets the profile going again.
std::error_code RefreshTokenRejected();

// Where renewed tokens are written.
struct TokenStore {
  std::string config_path;  // the configuration file (config::Path)
  // Makes room for the file's replacement before the renewal is sent; posix_fallocate when
  // empty. A test puts a failing one here to play a full disk.
  ReserveFunc reserve;
  // Told when storing has to wait for another process's lock.
  LockWaitNotice lock_wait;
};

// Renews the tokens of the profile registered as alias, whose stored host and refresh token are
// those of profile, and stores them: under the lock, the file is read again and only this
// profile's token, refresh token and expiry change. Nothing is stored when the profile was
// removed meanwhile, or when another process stored tokens for it meanwhile that expire no
// earlier than these (the later rotation wins). A renewal that fails after another process has
// renewed the profile meanwhile (the host may take each refresh token once) yields that
// process's tokens. Returns the tokens the profile now has; an error from preparing the file,
// the renewal or the save.
Result<RefreshedTokens> RenewAndStore(const http::Context& ctx, const RefreshFunc& refresh,
                                      const TokenStore& store, const std::string& alias,
                                      const Profile& profile, bool insecure);

}  // namespace tarn::config
