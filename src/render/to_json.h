#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "encode/json_stream.h"

namespace tarn::render {

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsTextMap : std::false_type {};
template <typename T, typename C, typename A>
struct IsTextMap<std::map<std::string, T, C, A>> : std::true_type {};
}  // namespace detail

// The JSON tree of a value, for the structured renderers. A type provides its form through a
// function `nlohmann::ordered_json ToJSON(const T&)` declared in T's own namespace (found by
// argument-dependent lookup); that function wins over everything below. Without one:
// ordered_json is taken as it is, an empty std::optional is null, std::vector is an array
// (an empty vector is []), a std::map from text is an object with sorted keys, and anything
// else goes through nlohmann's own conversion (numbers, texts, booleans).
template <typename T>
nlohmann::ordered_json AsJSON(const T& value) {
  if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
    return value;
  } else if constexpr (requires { ToJSON(value); }) {
    return ToJSON(value);
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? AsJSON(*value) : nlohmann::ordered_json(nullptr);
  } else if constexpr (detail::IsVector<T>::value) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(AsJSON(item));
    return out;
  } else if constexpr (detail::IsTextMap<T>::value) {
    auto out = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value) out[key] = AsJSON(item);
    return out;
  } else {
    return nlohmann::ordered_json(value);
  }
}

// Writes the JSON form of a value (the text of AsJSON(value)) to out, without building the tree
// where the type can write itself: a type whose ToJSON comes with a
// `void StreamJSON(encode::JSONStream&, const T&)` found the same way (the wire records have
// both) is written through it; any other ToJSON result is written as its tree. An
// encode::JSONText is written as it stands (made for out's indent and depth). A value with a
// member `void WriteJSON(encode::JSONStream&) const` writes itself (a value that has no tree
// form, such as an answer decoded again as it is written).
template <typename T>
void StreamAsJSON(encode::JSONStream& out, const T& value) {
  if constexpr (requires { value.WriteJSON(out); }) {
    value.WriteJSON(out);
  } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
    out.Tree(value);
  } else if constexpr (std::is_same_v<T, encode::JSONText>) {
    out.Raw(value.text);
  } else if constexpr (requires { ToJSON(value); }) {
    if constexpr (requires { StreamJSON(out, value); }) {
      StreamJSON(out, value);
    } else {
      out.Tree(ToJSON(value));
    }
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value) {
      StreamAsJSON(out, *value);
    } else {
      out.Null();
    }
  } else if constexpr (detail::IsVector<T>::value) {
    out.BeginArray();
    for (const auto& item : value) StreamAsJSON(out, item);
    out.EndArray();
  } else if constexpr (detail::IsTextMap<T>::value) {
    out.BeginObject();
    for (const auto& [key, item] : value) {
      out.Key(key);
      StreamAsJSON(out, item);
    }
    out.EndObject();
  } else {
    out.Tree(nlohmann::ordered_json(value));
  }
}

}  // namespace tarn::render
