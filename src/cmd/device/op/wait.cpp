#include <chrono>

#include "cli/args.h"
#include "cmd/device/cmd/operation_wait.h"
#include "cmd/device/op/op.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/operation.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "core/duration.h"

namespace tarn::cmd::device {

namespace {

struct OpWaitOptions {
  Duration timeout = Duration::zero();
};

// Each operation on each addressed host, in host order and then in the order given. With
// several hosts an operation lives on one of them: the hosts that do not know it are left out,
// and an operation that no host knows is reported once, with the first host's answer.
void lookUp(const Hosts& hosts, const std::vector<std::string>& ids,
            std::vector<namedClient>& owners, OperationResults& found) {
  std::vector<OperationResults> by_host;
  for (const auto& id : ids) {
    by_host.push_back(hosts.Each([&](const http::Context& ctx, const dm::ClientWithResponses& c) {
      return FromResponse(c.GetOperationWithResponse(ctx, id),
                          &dm::GetOperationHTTPResponse::JSON200, &dm::GetOperationResponse::Data);
    }));
  }
  std::vector<bool> known(ids.size(), false);
  for (size_t k = 0; k < ids.size(); ++k) {
    for (const auto& answer : by_host[k]) known[k] = known[k] || !answer.Err;
  }
  for (size_t h = 0; h < hosts.Size(); ++h) {
    for (size_t k = 0; k < ids.size(); ++k) {
      const auto& answer = by_host[k][h];
      bool keep = !answer.Err || hosts.Size() == 1 || (!known[k] && h == 0);
      if (!keep) continue;
      owners.push_back(hosts.Clients()[h]);
      found.push_back(answer);
    }
  }
}

Result<void> runOpWait(const cmdutil::Factory& f, const std::vector<std::string>& ids,
                       const OpWaitOptions& opts, output::Streams& io) {
  if (opts.timeout < Duration::zero()) return Fail("--timeout must not be negative");
  // The time limit bounds every exchange too, so a host that never answers cannot hold the
  // command past it.
  http::Context ctx = http::Context::Background();
  if (opts.timeout > Duration::zero()) {
    ctx = ctx.WithTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(opts.timeout));
  }
  auto hosts = Hosts::Connect(f, ctx);
  if (!hosts) return Fail(std::move(hosts.error()));
  std::vector<namedClient> owners;
  OperationResults found;
  lookUp(*hosts, ids, owners, found);
  // One client per operation, so that each result belongs to the client of its index.
  Hosts following(ctx, std::move(owners), f.settings.parallel);
  return printOperations(io, waitForAll(*f.clock, following, found), true);
}

constexpr const char* kOpWaitLongHelp =
    R"(Follow operations until they reach a terminal state, as "tarn device cmd --wait" does,
for example after that wait was interrupted. With several hosts (--profile a,b or a group), each
operation is looked for on every host and followed where it lives. Without --timeout the wait
has no time limit.)";

}  // namespace

std::unique_ptr<cli::Command> newOpWaitCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("wait <operation_id>...");
  cmd->short_help = "Wait for command operations to finish";
  cmd->json = {cmdutil::ObjectOf<dm::Operation>().Note(
      "Several operations give one envelope each, also on one host; a host that failed is left "
      "out of the list and reported on standard error.")};
  cmd->long_help = kOpWaitLongHelp;
  cmd->example = "  tarn device op wait op-42 --profile lab1 --timeout 10m";
  cmd->args = cmdutil::WithUsageOnError(cli::MinimumNArgs(1));
  auto& opts = cmd->MakeOptions<OpWaitOptions>();
  cmd->Flags().Duration(&opts.timeout, "timeout", Duration::zero(),
                        "give up after this long, e.g. 10m (default no limit)");
  cmd->run = [&f, &opts](cli::Command&, const cli::Args& args, output::Streams& io) {
    return runOpWait(f, args, opts, io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
