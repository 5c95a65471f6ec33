#include "cmd/auth/alias.h"

#include <fmt/format.h>

#include "config/resolve.h"
#include "core/strings.h"

namespace tarn::cmd::auth {

namespace {

constexpr size_t kMaxAliasBytes = 32;

// Lower-cases letters the way Unicode does where the result is one of the kept characters:
// ASCII letters, and the two non-ASCII capitals whose lower case is ASCII (U+0130 "İ" and the
// Kelvin sign U+212A). Every other non-ASCII letter is replaced by "-" anyway.
std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with("\u0130")) {
      out += 'i';
      i += 1;
    } else if (text.substr(i).starts_with("\u212a")) {
      out += 'k';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return ToLower(out);
}

bool isAliasChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The base of a derived alias: the cleaned device name, else the cleaned hash, else "tarnos".
std::string derivedBase(const identity::Info& info) {
  if (std::string name = sanitizeAlias(info.DeviceName); !name.empty()) return name;
  if (std::string hash = sanitizeAlias(info.Hash); !hash.empty()) return hash;
  return "tarnos";
}

}  // namespace

std::string sanitizeAlias(std::string_view text) {
  std::string lowered = lowerCase(TrimSpace(text));
  std::string out;
  bool in_run = false;
  for (char c : lowered) {
    if (isAliasChar(c)) {
      out += c;
      in_run = false;
    } else if (!in_run) {
      out += '-';
      in_run = true;
    }
  }
  size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return "";
  size_t last = out.find_last_not_of('-');
  out = out.substr(first, last - first + 1);
  if (out.size() > kMaxAliasBytes) out.resize(kMaxAliasBytes);
  return out;
}

bool isThisMachine(std::string_view host_name) {
  return host_name == "127.0.0.1" || host_name == "::1" || host_name == "localhost";
}

Result<std::string> resolveAlias(const config::File& file, const std::string& alias,
                                 const std::string& host, std::string_view host_name,
                                 const identity::Info& info, bool force) {
  if (!alias.empty()) {
    auto it = file.Profiles.find(alias);
    if (it != file.Profiles.end() && it->second.Host != host && !force) {
      return Fail(fmt::format("profile {} already points to {}; pass --force to overwrite",
                              Quote(alias), it->second.Host));
    }
    return alias;
  }
  // This machine answers to "local" (what discovery, "auth list" and "auth switch local" look
  // for) unless that alias already belongs to another host; then it is named like any device.
  auto usable = [&](const std::string& candidate) {
    auto it = file.Profiles.find(candidate);
    return it == file.Profiles.end() || it->second.Host == host;
  };
  if (isThisMachine(host_name) && usable(std::string(config::kLocalAlias))) {
    return std::string(config::kLocalAlias);
  }
  std::string base = derivedBase(info);
  if (usable(base)) return base;
  for (int n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", base, n);
    if (usable(candidate)) return candidate;
  }
}

}  // namespace tarn::cmd::auth
