#include "config/token_store.h"

#include <sys/stat.h>

#include <optional>

namespace tarn::config {

namespace {

// Room beyond the file's present size for the new file: the new tokens may be longer.
constexpr off_t kRoomForNewTokens = 8192;

class RefreshCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarn.refresh"; }
  std::string message(int) const override { return "refresh token rejected"; }
};

RefreshedTokens tokensOf(const Profile& p) {
  return RefreshedTokens{p.Token, p.RefreshToken, p.TokenExpiresAt};
}

// The tokens another process stored for the profile since its refresh token was spent here.
std::optional<Profile> renewedElsewhere(const std::string& path, const std::string& alias,
                                        const std::string& spent) {
  auto file = Load(path);
  if (!file) return std::nullopt;
  auto it = file->Profiles.find(alias);
  if (it == file->Profiles.end() || it->second.RefreshToken == spent || it->second.Token.empty()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace

std::error_code RefreshTokenRejected() {
  static const RefreshCategory category;
  return {1, category};
}

Result<RefreshedTokens> RenewAndStore(const http::Context& ctx, const RefreshFunc& refresh,
                                      const TokenStore& store, const std::string& alias,
                                      const Profile& profile, bool insecure) {
  if (store.config_path.empty()) return Fail("could not determine home directory");
  struct stat st {};
  off_t size = stat(store.config_path.c_str(), &st) == 0 ? st.st_size : 0;
  auto pending =
      PendingReplace::Prepare(store.config_path, size + kRoomForNewTokens, store.reserve);
  if (!pending) return Fail(pending.error());

  auto renewed = refresh(ctx, profile.Host, profile.RefreshToken, insecure);
  if (!renewed) {
    // Another process that spent the same refresh token first may be storing its answer now:
    // its lock comes first.
    auto after_others = LockFile(store.config_path, store.lock_wait);
    if (auto other = renewedElsewhere(store.config_path, alias, profile.RefreshToken)) {
      return tokensOf(*other);
    }
    return Fail(renewed.error());
  }

  auto lock = LockFile(store.config_path, store.lock_wait);
  if (!lock) return Fail(lock.error());
  auto file = Load(store.config_path);
  if (!file) return Fail(file.error());
  auto it = file->Profiles.find(alias);
  // Logged out meanwhile, or the alias now names another device: the tokens serve this run only.
  if (it == file->Profiles.end() || it->second.DeviceHash != profile.DeviceHash) return *renewed;
  Profile& stored = it->second;
  if (stored.RefreshToken != profile.RefreshToken && !stored.Token.empty() &&
      stored.TokenExpiresAt >= renewed->ExpiresAt) {
    return tokensOf(stored);
  }
  stored.Token = renewed->AccessToken;
  stored.RefreshToken = renewed->RefreshToken;
  stored.TokenExpiresAt = renewed->ExpiresAt;
  auto text = EncodeFile(*file);
  if (!text) return Fail(text.error());
  if (auto saved = pending->Commit(*text, 0600); !saved) return Fail(saved.error());
  return *renewed;
}

}  // namespace tarn::config
