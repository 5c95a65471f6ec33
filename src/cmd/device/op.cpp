/*
 * Registers a "device op" group, also reachable as "operation", with "get" and "cancel" children.
 * Each child requires exactly one operation id and has an action that fails with "not implemented
 * yet".
 */
#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/pending.h"
#include "cmdutil/usage.h"

namespace tarn::cmd::device {

namespace {

// Both children are built here, and the use and short_help strings are stored as given.
std::unique_ptr<cli::Command> newOpSubCmd(const char* use, const char* short_help) {
  auto cmd = std::make_unique<cli::Command>(use);
  cmd->short_help = short_help;
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  cmd->run = notImplementedYet;
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newOpCmd(cmdutil::Factory&) {
  auto cmd = std::make_unique<cli::Command>("op");
  cmd->aliases = {"operation"};
  cmd->short_help = "Inspect or cancel command operations";
  cmd->AddCommand(newOpSubCmd("get <operation_id>", "Get command operation state"));
  cmd->AddCommand(newOpSubCmd("cancel <operation_id>", "Request operation cancellation"));
  return cmd;
}

}  // namespace tarn::cmd::device
