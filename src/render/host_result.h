#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/bounded_run.h"
#include "core/error.h"

namespace tarn::render {

// The outcome of one command's call to one profile. Value is meaningful only when Err is empty.
template <typename T>
struct HostResult {
  std::string Profile;  // may be empty for a connection without a profile
  T Value{};
  std::optional<Error> Err;
};

// Calls call(client) for each client and returns one HostResult per client in the same order,
// named by name(client). call returns a Result<T>; a failing call does not stop the others. No
// retries and no time-out of its own. The calls are made strictly one after the other in order
// when parallel is 1 or less; otherwise up to that many run at once (so call must be safe to run
// concurrently), and the results still come back in client order, all of them complete before
// FanOut returns.
template <typename Clients, typename NameFn, typename CallFn>
auto FanOut(int parallel, Clients&& clients, NameFn&& name, CallFn&& call) {
  using Client = decltype(*std::begin(clients));
  using CallResult = std::invoke_result_t<CallFn&, Client>;
  using T = typename std::remove_cvref_t<CallResult>::value_type;
  std::vector<std::remove_reference_t<Client>*> each;
  for (auto&& client : clients) each.push_back(&client);
  std::vector<HostResult<T>> results(each.size());
  RunBounded(each.size(), parallel, [&](size_t i) {
    HostResult<T>& result = results[i];
    result.Profile = name(*each[i]);
    CallResult outcome = call(*each[i]);
    if (outcome) {
      result.Value = std::move(*outcome);
    } else {
      result.Err = std::move(outcome.error());
    }
  });
  return results;
}

}  // namespace tarn::render
