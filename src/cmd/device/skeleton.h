#pragma once

// The skeleton every device verb shares, in two steps. Connect resolves the profiles the global
// options address and builds one client per host; Each makes one call per host, one after the
// other or up to --parallel at once, and Show renders the results as the structured document
// (-o json|yaml) or the verb's human view. A verb file holds only its options, its request and
// its view:
//
//   return RunVerb(f, cmd, io,
//       [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
//         return FromResponse(client.GetDeviceWithResponse(ctx, id),
//                             &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
//       },
//       [](output::Streams& io, const auto& results) {
//         return render::KV(io, results, deviceToPairs);
//       });
//
// A verb that confirms before sending, or polls afterwards, calls the steps itself.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cmd/device/clients.h"
#include "cmdutil/factory.h"
#include "core/bounded_run.h"
#include "render/render.h"

namespace tarn::cmd::device {

// The value type a per-host call yields (the T of its Result<T>).
template <typename Call>
using CallValue = typename std::remove_cvref_t<
    std::invoke_result_t<Call&, const http::Context&, const dm::ClientWithResponses&>>::value_type;

// The hosts of one verb's run, connected.
class Hosts {
 public:
  // Resolves the addressed profiles and builds their clients (newClients); every call of the run
  // carries ctx. Resolution errors are returned unchanged, before any call.
  static Result<Hosts> Connect(const cmdutil::Factory& f,
                               http::Context ctx = http::Context::Background());
  // Hosts already connected; parallel is --parallel when given.
  Hosts(http::Context ctx, std::vector<namedClient> clients,
        std::optional<int> parallel = std::nullopt)
      : ctx_(std::move(ctx)), clients_(std::move(clients)), limit_(parallel) {}

  const http::Context& Context() const { return ctx_; }
  const std::vector<namedClient>& Clients() const { return clients_; }
  size_t Size() const { return clients_.size(); }

  // call(ctx, client) once per host; one result per host, in host order, named by its profile.
  template <typename Call>
  std::vector<render::HostResult<CallValue<Call>>> Each(Call&& call) const {
    return render::FanOut(limit_.value_or(1), clients_, clientProfile,
                          [&](const namedClient& host) { return call(ctx_, host.Client); });
  }

  // Each, for a call that needs the whole named client (its profile too).
  template <typename Call>
  auto EachNamed(Call&& call) const {
    return render::FanOut(limit_.value_or(1), clients_, clientProfile,
                          [&](const namedClient& host) { return call(ctx_, host); });
  }

  // Runs task(0) ... task(count - 1) in the run's worker pool for work that waits on every host
  // at once (following operations): all at once unless --parallel limits it.
  void Concurrently(size_t count, const std::function<void(size_t)>& task) const {
    RunBounded(count, limit_.value_or(static_cast<int>(count)), task);
  }

 private:
  http::Context ctx_;
  std::vector<namedClient> clients_;
  std::optional<int> limit_;  // --parallel, when given
};

// The structured document of the results when the streams' format is json or yaml
// (render::JSON, which silences the command's "Error:" line when a host failed; expected_size
// is passed on); otherwise human(io, results).
template <typename T, typename Human>
Result<void> Show(cli::Command& cmd, output::Streams& io,
                  const std::vector<render::HostResult<T>>& results, Human&& human,
                  size_t expected_size = 0) {
  if (output::IsStructured(io)) {
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, results, expected_size);
  }
  return human(io, results);
}

// The results of one call per addressed host; an error when the profiles could not be resolved.
template <typename Call>
Result<std::vector<render::HostResult<CallValue<Call>>>> CallEach(const cmdutil::Factory& f,
                                                                  const http::Context& ctx,
                                                                  Call&& call) {
  auto hosts = Hosts::Connect(f, ctx);
  if (!hosts) return Fail(std::move(hosts.error()));
  return hosts->Each(std::forward<Call>(call));
}

// Connect, Each, Show.
template <typename Call, typename Human>
Result<void> RunVerb(const cmdutil::Factory& f, cli::Command& cmd, output::Streams& io, Call&& call,
                     Human&& human) {
  auto results = CallEach(f, http::Context::Background(), std::forward<Call>(call));
  if (!results) return Fail(std::move(results.error()));
  return Show(cmd, io, *results, std::forward<Human>(human));
}

}  // namespace tarn::cmd::device
