/*
 * Keeps certificate pins, one fingerprint per profile alias, in pins.yaml beside the configuration
 * file, and turns them into a lookup by host name for the HTTP layer. LoadPins and SavePins read
 * and write the file the same way groups.yaml is handled, and SetPin loads, changes and saves one
 * entry. PinsByHost joins the pins with the profiles of config.yaml, mapping each pinned profile's
 * host name to its fingerprint.
 */
#include "config/pins.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "config/file.h"
#include "config/host.h"
#include "config/replace_file.h"
#include "core/files.h"
#include "core/strings.h"
#include "encode/yaml_emitter.h"
#include "http/url.h"

namespace tarn::config {

namespace {

// Each entry must be a scalar alias mapped to a scalar fingerprint that http::ParseFingerprint
// accepts; the parsed value is stored, and a failure names the quoted alias.
Result<Pins> decodePins(const std::string& text) {
  Pins pins;
  try {
    const YAML::Node root = YAML::Load(text);
    if (root.IsNull()) return pins;
    if (!root.IsMap()) return Fail("yaml: the pins must be a mapping");
    const YAML::Node by_alias = root["pins"];
    if (!by_alias.IsDefined() || by_alias.IsNull()) return pins;
    if (!by_alias.IsMap()) return Fail("yaml: pins must be a mapping of aliases");
    for (auto it = by_alias.begin(); it != by_alias.end(); ++it) {
      if (!it->first.IsScalar() || !it->second.IsScalar()) {
        return Fail("yaml: every pin must be an alias and a fingerprint");
      }
      auto fingerprint = http::ParseFingerprint(it->second.Scalar());
      if (!fingerprint) {
        return Fail(Error::Wrapf(fingerprint.error(), "pin of {}: {}", Quote(it->first.Scalar())));
      }
      pins[it->first.Scalar()] = *fingerprint;
    }
  } catch (const YAML::Exception& e) {
    return Fail(Error("yaml: " + e.msg));
  }
  return pins;
}

// Host names are lower-cased both when the table is built and when it is asked, so case does not
// matter.
std::string lowerHost(std::string_view host) { return ToLower(host); }

}  // namespace

// Derived the same way as GroupsPath, with pins.yaml as the last path component.
std::string PinsPath(const std::string& config_path) {
  if (config_path.empty()) return "";
  auto slash = config_path.find_last_of('/');
  if (slash == std::string::npos) return "pins.yaml";
  return config_path.substr(0, slash + 1) + "pins.yaml";
}

Result<Pins> LoadPins(const std::string& config_path) {
  std::string path = PinsPath(config_path);
  if (path.empty()) return Pins{};
  auto data = ReadFile(path);
  if (!data) {
    if (data.error().IsNotFound()) return Pins{};
    return Fail(data.error());
  }
  auto pins = decodePins(*data);
  if (!pins) return Fail(Error::Wrapf(pins.error(), "parsing {}: {}", path));
  return pins;
}

Result<void> SavePins(const std::string& config_path, const Pins& pins) {
  std::string path = PinsPath(config_path);
  if (path.empty()) return Fail("could not determine home directory");
  if (auto slash = path.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto made = MakeDirectories(path.substr(0, slash), 0700); !made) return made;
  }
  nlohmann::ordered_json by_alias = nlohmann::ordered_json::object();
  for (const auto& [alias, fingerprint] : pins) by_alias[alias] = fingerprint;
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  // With no pins the key is left out.
  if (!pins.empty()) root["pins"] = std::move(by_alias);
  auto text = encode::EmitYAML(root, {.indent = 4, .sort_keys = false});
  if (!text) return Fail(text.error());
  return ReplaceFile(path, *text, 0600);
}

Result<void> SetPin(const std::string& config_path, const std::string& alias,
                    const std::string& fingerprint) {
  auto pins = LoadPins(config_path);
  if (!pins) return Fail(pins.error());
  auto it = pins->find(alias);
  // An empty fingerprint removes the alias's pin. Removing a pin that is absent, or setting the
  // fingerprint already stored, writes nothing.
  if (fingerprint.empty()) {
    if (it == pins->end()) return Ok();
    pins->erase(it);
  } else {
    if (it != pins->end() && it->second == fingerprint) return Ok();
    (*pins)[alias] = fingerprint;
  }
  return SavePins(config_path, *pins);
}

// The table is built on the first lookup and only once: std::call_once guards it across threads,
// and the shared_ptr lets every copy of the returned function share it. If loading fails, the
// table stays empty for the life of the lookup.
http::PinLookup PinsByHost(std::string config_path) {
  struct Table {
    std::once_flag once;
    std::map<std::string, http::Pin> by_host;  // lower-case host name -> pin
  };
  auto table = std::make_shared<Table>();
  return [table, config_path = std::move(config_path)](
             const std::string& host_name) -> std::optional<http::Pin> {
    std::call_once(table->once, [&] {
      auto pins = LoadPins(config_path);
      // No pins, or an unreadable pins or configuration file, leaves every host unpinned.
      if (!pins || pins->empty()) return;
      auto file = Load(config_path);
      if (!file) return;
      // Profiles in alias order: when two pinned profiles share a host name, the first one's pin
      // holds.
      for (const auto& entry : *pins) {
        // Plain names: clang 14 cannot capture structured bindings.
        const std::string& alias = entry.first;
        const std::string& fingerprint = entry.second;
        auto profile = file->Profiles.find(alias);
        // A pin whose alias has no profile, or whose host yields no name, is skipped.
        if (profile == file->Profiles.end()) continue;
        auto name = Hostname(profile->second.Host);
        if (!name) continue;
        std::string host = http::RedactURL(profile->second.Host);
        http::Pin pin{.sha256 = fingerprint,
                      .Changed = [alias, fingerprint, host](const std::string& presented) {
                        return Error::Format(
                            "the certificate of profile {} has changed: pinned {}, presented {}; "
                            "if you trust the new certificate, pin it with \"tarn auth login {} "
                            "--alias {} --accept-certificate {}\"",
                            Quote(alias), fingerprint, presented, host, alias, presented);
                      }};
        table->by_host.emplace(lowerHost(*name), std::move(pin));
      }
    });
    auto it = table->by_host.find(lowerHost(host_name));
    if (it == table->by_host.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace tarn::config
