#pragma once

// The skeleton every device verb shares: resolve the addressed profiles into clients, make one
// call per profile, then render the results as the structured document (-o json|yaml) or the
// verb's human view. A verb file holds only its options, its request and its view:
//
//   return runVerb(f, cmd, io,
//       [&](const http::Context& ctx, const dm::ClientWithResponses& client) {
//         return fromResponse(client.GetDeviceWithResponse(ctx, id),
//                             &dm::GetDeviceHTTPResponse::JSON200, &dm::GetDeviceResponse::Data);
//       },
//       [](output::Streams& io, const auto& results) {
//         return render::KV(io, results, deviceToPairs);
//       });

#include <type_traits>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cmd/device/clients.h"
#include "cmdutil/factory.h"
#include "output/settings.h"
#include "render/render.h"

namespace tarn::cmd::device {

// The value type a per-profile call yields (the T of its Result<T>).
template <typename Call>
using callValue = typename std::remove_cvref_t<
    std::invoke_result_t<Call&, const http::Context&, const dm::ClientWithResponses&>>::value_type;

// The results of one call per resolved profile, in resolution order; an error when the
// profiles could not be resolved (no call made).
template <typename Call>
Result<std::vector<render::HostResult<callValue<Call>>>> callEach(const cmdutil::Factory& f,
                                                                  const http::Context& ctx,
                                                                  Call&& call) {
  auto clients = newClients(f, ctx);
  if (!clients) return Fail(std::move(clients.error()));
  return render::FanOut(*clients, clientProfile,
                        [&](const namedClient& client) { return call(ctx, client.Client); });
}

// callEach, then the structured document when -o json|yaml is chosen, otherwise
// human(io, results).
template <typename Call, typename Human>
Result<void> runVerb(const cmdutil::Factory& f, cli::Command& cmd, output::Streams& io, Call&& call,
                     Human&& human) {
  http::Context ctx = http::Context::Background();
  auto results = callEach(f, ctx, std::forward<Call>(call));
  if (!results) return Fail(std::move(results.error()));
  if (output::IsStructured()) {
    return render::JSON(
        io, [&] { cmd.SilenceErrors(); }, *results);
  }
  return human(io, *results);
}

}  // namespace tarn::cmd::device
