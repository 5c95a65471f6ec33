#include "identity/info.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "core/strings.h"

namespace tarn::identity {

namespace {

using nlohmann::json;

constexpr int kMaxPort = 65535;

// The deepest nesting of arrays and objects read from a host, as for every other answer: the
// document is a handful of flat members, and nothing from outside may make a reader recurse
// without end.
constexpr size_t kMaxNesting = 512;

// Walks the first JSON value of a text and stops as soon as it nests deeper than kMaxNesting.
// It builds nothing; syntax errors are left to the real reading.
struct NestingCheck {
  size_t depth = 0;
  bool too_deep = false;

  bool open() {
    too_deep = ++depth > kMaxNesting;
    return !too_deep;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool key(json::string_t&) { return true; }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

Error typeError(const char* key, const json& value, const char* want) {
  return Error::Format("cannot decode {} into member {} of type {}", value.type_name(), Quote(key),
                       want);
}

Result<void> readText(const json& doc, const char* key, std::string& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return Ok();
  if (!it->is_string()) return Fail(typeError(key, *it, "string"));
  out = it->get<std::string>();
  return Ok();
}

// nlohmann's texts start with "[json.exception.parse_error.101] "; the rest reads well alone.
std::string withoutExceptionTag(const char* what) {
  std::string_view text(what);
  if (text.starts_with('[')) {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

Result<Info> DecodeInfo(std::string_view body) {
  NestingCheck nesting;
  json::sax_parse(body.begin(), body.end(), &nesting, json::input_format_t::json,
                  /*strict=*/false);
  if (nesting.too_deep) {
    return Fail(Error::Format("nested deeper than {} levels", kMaxNesting));
  }
  json doc;
  try {
    // Reading from a stream parses one value and leaves whatever follows it alone.
    std::istringstream in{std::string(body)};
    in >> doc;
  } catch (const json::exception& e) {
    return Fail(withoutExceptionTag(e.what()));
  }
  Info info;
  if (doc.is_null()) return info;
  if (!doc.is_object()) {
    return Fail(Error::Format("cannot decode {} into a device info object", doc.type_name()));
  }
  for (auto [key, field] :
       {std::pair{"device_name", &info.DeviceName}, std::pair{"device_model", &info.DeviceModel},
        std::pair{"hash", &info.Hash}, std::pair{"os_version", &info.OSVersion}}) {
    if (auto r = readText(doc, key, *field); !r) return Fail(r.error());
  }
  if (auto it = doc.find("initialized"); it != doc.end() && !it->is_null()) {
    if (!it->is_boolean()) return Fail(typeError("initialized", *it, "boolean"));
    info.Initialized = it->get<bool>();
  }
  if (auto it = doc.find("port"); it != doc.end() && !it->is_null()) {
    // 8080.0, 1e3 and "8080" are not ports; nor is a number outside a TCP port's range, which
    // would otherwise end up in a stored host.
    if (it->is_number_unsigned()) {
      auto v = it->get<std::uint64_t>();
      if (v > kMaxPort) return Fail(Error::Format("number {} overflows member \"port\"", v));
      info.Port = static_cast<int>(v);
    } else if (it->is_number_integer()) {
      auto v = it->get<std::int64_t>();
      if (v < 0 || v > kMaxPort) {
        return Fail(Error::Format("number {} overflows member \"port\"", v));
      }
      info.Port = static_cast<int>(v);
    } else {
      return Fail(typeError("port", *it, "integer"));
    }
  }
  return info;
}

}  // namespace tarn::identity
