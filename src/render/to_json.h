#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tarn::render {

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct is_text_map : std::false_type {};
template <typename T, typename C, typename A>
struct is_text_map<std::map<std::string, T, C, A>> : std::true_type {};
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
  } else if constexpr (detail::is_optional<T>::value) {
    return value ? AsJSON(*value) : nlohmann::ordered_json(nullptr);
  } else if constexpr (detail::is_vector<T>::value) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(AsJSON(item));
    return out;
  } else if constexpr (detail::is_text_map<T>::value) {
    auto out = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value) out[key] = AsJSON(item);
    return out;
  } else {
    return nlohmann::ordered_json(value);
  }
}

}  // namespace tarn::render
