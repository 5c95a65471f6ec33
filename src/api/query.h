#pragma once

// Parameter records describe their query members once, like the JSON records:
//
//   constexpr auto QueryMembers(codec::Tag<GetDevicesParams>) {
//     return std::tuple{api::QueryParam("kind", &GetDevicesParams::Kind), ...};
//   }
//
// EncodeQuery writes every present member as name=value, sorted by name, form-encoded.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "api/codec/codec.h"
#include "core/rfc3339.h"

namespace tarn::api {

template <typename P, typename V>
struct QueryMember {
  std::string_view name;
  std::optional<V> P::*field;
};

template <typename P, typename V>
constexpr QueryMember<P, V> QueryParam(std::string_view name, std::optional<V> P::*field) {
  return {name, field};
}

// The text of a query value: integers in decimal, strings as they are, timestamps in RFC 3339
// in their own offset.
std::string QueryValueText(int64_t value);
std::string QueryValueText(const std::string& value);
std::string QueryValueText(const Time& value);

// "a=1&b=x+y": pairs sorted by name (stable for equal names), names and values form-encoded.
std::string EncodeForm(std::vector<std::pair<std::string, std::string>> pairs);

template <typename P>
std::string EncodeQuery(const P& params) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::apply(
      [&](const auto&... m) {
        (
            [&] {
              if (const auto& value = params.*m.field) {
                pairs.emplace_back(std::string(m.name), QueryValueText(*value));
              }
            }(),
            ...);
      },
      QueryMembers(codec::Tag<P>{}));
  return EncodeForm(std::move(pairs));
}

}  // namespace tarn::api
