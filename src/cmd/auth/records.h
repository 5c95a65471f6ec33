#pragma once

// The documents that "auth list" and "auth status" print, described once for the JSON codec.
#include <optional>
#include <string>
#include <vector>

#include "api/codec/json_codec.h"
#include "config/file.h"

namespace tarn::cmd::auth {

using api::codec::ToJSON;

// Members that documents leave out when empty (or false) are optionals, set only then.
inline std::optional<std::string> UnlessEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}
inline std::optional<bool> OnlyIfTrue(bool flag) {
  if (!flag) return std::nullopt;
  return true;
}

// One row of "auth list".
struct entry {
  std::string Alias;
  bool Active = false;
  std::string Host;
  std::optional<std::string> Username;
  std::optional<std::string> DeviceName;
  std::optional<std::string> DeviceModel;
  bool HasToken = false;
  std::optional<bool> Insecure;
  std::optional<bool> Discovered;                  // this machine, found by probing, not saved
  std::optional<std::vector<std::string>> Groups;  // the host groups that list it, when any
};
constexpr auto JSONMembers(api::codec::Tag<entry>) {
  namespace c = api::codec;
  using R = entry;
  return c::Record<R>("entry", c::Required("alias", &R::Alias), c::Required("active", &R::Active),
                      c::Required("host", &R::Host), c::Optional("username", &R::Username),
                      c::Optional("device_name", &R::DeviceName),
                      c::Optional("device_model", &R::DeviceModel),
                      c::Required("has_token", &R::HasToken), c::Optional("insecure", &R::Insecure),
                      c::Optional("discovered", &R::Discovered), c::Optional("groups", &R::Groups));
}

// One host to check: its alias and stored profile.
struct profileEntry {
  std::string Alias;
  config::Profile Profile;
  std::string Pin;  // the fingerprint of the certificate pinned for it, if any
};

// The result of checking one host.
struct statusInfo {
  std::string Host;
  std::optional<std::string> Username;
  std::optional<std::string> DeviceName;
  std::optional<std::string> DeviceModel;
  std::optional<bool> Insecure;
  std::string TokenState;  // "valid", "not set", "invalid (<status>)" or "unknown: <error>"
  bool Reachable = false;
  std::optional<std::string> OSVersion;
  std::optional<std::string> Hash;               // the first 8 bytes of the identity hash
  std::optional<std::string> Error;              // why the host is not reachable
  std::optional<std::string> PinnedCertificate;  // the pinned certificate's fingerprint
};
constexpr auto JSONMembers(api::codec::Tag<statusInfo>) {
  namespace c = api::codec;
  using R = statusInfo;
  return c::Record<R>(
      "statusInfo", c::Required("host", &R::Host), c::Optional("username", &R::Username),
      c::Optional("device_name", &R::DeviceName), c::Optional("device_model", &R::DeviceModel),
      c::Optional("insecure", &R::Insecure), c::Required("token_state", &R::TokenState),
      c::Required("reachable", &R::Reachable), c::Optional("os_version", &R::OSVersion),
      c::Optional("hash", &R::Hash), c::Optional("error", &R::Error),
      c::Optional("pinned_certificate", &R::PinnedCertificate));
}

}  // namespace tarn::cmd::auth
