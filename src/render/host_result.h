#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"

namespace tarn::render {

// The outcome of one command's call to one profile. Value is meaningful only when Err is empty.
template <typename T>
struct HostResult {
  std::string Profile;  // may be empty for a connection without a profile
  T Value{};
  std::optional<Error> Err;
};

// Calls call(client) for each client, strictly one after the other in order, and returns one
// HostResult per client in the same order, named by name(client). call returns a Result<T>; a
// failing call does not stop the others. No retries and no time-out of its own.
template <typename Clients, typename NameFn, typename CallFn>
auto FanOut(Clients&& clients, NameFn&& name, CallFn&& call) {
  using Client = decltype(*std::begin(clients));
  using CallResult = std::invoke_result_t<CallFn&, Client>;
  using T = typename std::remove_cvref_t<CallResult>::value_type;
  std::vector<HostResult<T>> results;
  for (auto&& client : clients) {
    HostResult<T> result;
    result.Profile = name(client);
    CallResult outcome = call(client);
    if (outcome) {
      result.Value = std::move(*outcome);
    } else {
      result.Err = std::move(outcome.error());
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace tarn::render
