// The YAML form of the configuration file.
#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "config/file.h"
#include "encode/natural_less.h"
#include "encode/yaml_emitter.h"

namespace tarn::config {

namespace {

using Json = nlohmann::ordered_json;

// Builds one profile's mapping with its keys in a fixed order, since ordered_json keeps insertion
// order. Host is always written, even when empty; other texts are written only when not empty,
// insecure only when true, and the expiry only when it is not the zero time.
Json encodeProfile(const Profile& p) {
  Json out = Json::object();
  out["host"] = p.Host;
  auto text = [&](const char* key, const std::string& value) {
    if (!value.empty()) out[key] = value;
  };
  text("token", p.Token);
  text("username", p.Username);
  if (p.Insecure) out["insecure"] = true;
  text("device_hash", p.DeviceHash);
  text("device_name", p.DeviceName);
  text("device_model", p.DeviceModel);
  text("refresh_token", p.RefreshToken);
  if (!p.TokenExpiresAt.IsZero()) out["token_expires_at"] = FormatRFC3339(p.TokenExpiresAt);
  return out;
}

// The default branch covers both Null and Undefined nodes, so both read as "null".
const char* kindName(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Sequence:
      return "list";
    case YAML::NodeType::Map:
      return "mapping";
    case YAML::NodeType::Scalar:
      return "scalar";
    default:
      return "null";
  }
}

Error nodeError(const YAML::Node& node, const std::string& what) {
  const YAML::Mark mark = node.Mark();
  if (mark.is_null()) return Error("yaml: " + what);
  return Error(fmt::format("yaml: line {}: {}", mark.line + 1, what));
}

// Example: a list under host of profile nas gives "host of profile nas must be a text, not a
// list".
Error typeError(const YAML::Node& node, const std::string& what, const char* expected) {
  return nodeError(node, fmt::format("{} must be {}, not a {}", what, expected, kindName(node)));
}

// yaml-cpp leaves scalars untyped, so every scalar is taken as its text; a null is the empty
// text.
Result<std::string> readText(const YAML::Node& node, const std::string& what) {
  // A scalar is kept as its literal text, so 8080 under a text key reads as "8080".
  if (node.IsNull()) return std::string();
  if (!node.IsScalar()) return Fail(typeError(node, what, "a text"));
  return node.Scalar();
}

// Reads only the keys it knows and ignores the rest; absent keys keep p's defaults, so an alias
// with no value yields an empty Profile.
Result<void> readProfile(const YAML::Node& node, const std::string& alias, Profile& p) {
  if (node.IsNull()) return Ok();
  if (!node.IsMap()) return Fail(typeError(node, fmt::format("profile {}", alias), "a mapping"));
  struct TextField {
    const char* key;
    std::string Profile::*member;
  };
  // Member pointers let one loop read all seven text fields with the same checks.
  static const TextField kTexts[] = {
      {"host", &Profile::Host},
      {"token", &Profile::Token},
      {"username", &Profile::Username},
      {"device_hash", &Profile::DeviceHash},
      {"device_name", &Profile::DeviceName},
      {"device_model", &Profile::DeviceModel},
      {"refresh_token", &Profile::RefreshToken},
  };
  for (const auto& field : kTexts) {
    const YAML::Node value = node[field.key];
    if (!value.IsDefined()) continue;
    auto text = readText(value, fmt::format("{} of profile {}", field.key, alias));
    if (!text) return Fail(text.error());
    p.*field.member = std::move(*text);
  }
  // A null insecure or token_expires_at counts as absent and keeps the default.
  if (const YAML::Node value = node["insecure"]; value.IsDefined() && !value.IsNull()) {
    bool flag = false;
    // The value must be a scalar that yaml-cpp's bool conversion accepts; anything else is an
    // error naming the alias.
    if (!value.IsScalar() || !YAML::convert<bool>::decode(value, flag)) {
      return Fail(
          nodeError(value, fmt::format("insecure of profile {} must be true or false", alias)));
    }
    p.Insecure = flag;
  }
  if (const YAML::Node value = node["token_expires_at"]; value.IsDefined() && !value.IsNull()) {
    auto text = readText(value, fmt::format("token_expires_at of profile {}", alias));
    if (!text) return Fail(text.error());
    // The parser's reason is carried into the message, together with the value's line.
    auto time = ParseRFC3339(*text);
    if (!time) {
      return Fail(nodeError(
          value, fmt::format("token_expires_at of profile {}: {}", alias, time.error().message())));
    }
    p.TokenExpiresAt = *time;
  }
  return Ok();
}

// An empty document gives an empty File. A missing or null current or profiles leaves that part
// empty. Profiles are read in document order and stored by alias.
Result<File> readFile(const YAML::Node& root) {
  File file;
  if (root.IsNull()) return file;
  if (!root.IsMap()) return Fail(typeError(root, "the configuration", "a mapping"));
  if (const YAML::Node current = root["current"]; current.IsDefined()) {
    auto text = readText(current, "current");
    if (!text) return Fail(text.error());
    file.Current = std::move(*text);
  }
  const YAML::Node profiles = root["profiles"];
  if (!profiles.IsDefined() || profiles.IsNull()) return file;
  if (!profiles.IsMap()) return Fail(typeError(profiles, "profiles", "a mapping"));
  for (auto it = profiles.begin(); it != profiles.end(); ++it) {
    const YAML::Node key = it->first;
    // An alias that is a list or mapping has no text to serve as a map key, so it is refused.
    if (!key.IsScalar()) return Fail(typeError(key, "a profile alias", "a text"));
    Profile profile;
    if (auto r = readProfile(it->second, key.Scalar(), profile); !r) return Fail(r.error());
    file.Profiles[key.Scalar()] = std::move(profile);
  }
  return file;
}

}  // namespace

// Orders aliases with NaturalLess instead of the map's byte order, so nas2 comes before nas10.
// stable_sort keeps the map's order for aliases that NaturalLess ranks equal.
Result<std::string> EncodeFile(const File& file) {
  Json root = Json::object();
  if (!file.Current.empty()) root["current"] = file.Current;
  if (!file.Profiles.empty()) {
    std::vector<const std::string*> aliases;
    for (const auto& [alias, profile] : file.Profiles) aliases.push_back(&alias);
    std::stable_sort(aliases.begin(), aliases.end(),
                     [](const auto* a, const auto* b) { return encode::NaturalLess(*a, *b); });
    Json profiles = Json::object();
    for (const auto* alias : aliases) profiles[*alias] = encodeProfile(file.Profiles.at(*alias));
    root["profiles"] = std::move(profiles);
  }
  // The expiry is written as a plain timestamp; every other text (aliases as keys and as
  // "current", hosts, names) is quoted exactly where -o yaml quotes it, so that a YAML 1.1
  // reader takes an alias such as 2026-12-15 or yes for text.
  return encode::EmitYAML(
      root, {.indent = 4, .sort_keys = false, .plain_timestamps_under = "token_expires_at"});
}

// yaml-cpp's exceptions are rewritten into the "yaml: line N: ..." form that nodeError makes, so
// every decode error has the same shape.
Result<File> DecodeFile(const std::string& text) {
  try {
    const YAML::Node root = YAML::Load(text);
    return readFile(root);
  } catch (const YAML::Exception& e) {
    // yaml-cpp stops at its nesting limit with the words "bad file".
    std::string what = dynamic_cast<const YAML::DeepRecursion*>(&e) ? "nested too deeply" : e.msg;
    if (e.mark.is_null()) return Fail(Error("yaml: " + what));
    return Fail(Error(fmt::format("yaml: line {}: {}", e.mark.line + 1, what)));
  }
}

}  // namespace tarn::config
