/*
 * Shows device operations as key-value pairs or structured documents, for one host or for several.
 * It also turns failed polls and unsuccessful final states into errors. With one result, the error
 * or unsuccessful state is returned directly. With several, the successful results are printed
 * first, and then every failure is reported on io.err and counted into a summary error.
 */
#include "cmd/device/views/operation.h"

#include <fmt/format.h>

#include "cmd/device/clients.h"
#include "encode/json_writer.h"
#include "output/color.h"
#include "output/encode.h"
#include "render/render.h"

namespace tarn::cmd::device {

namespace {

bool succeeded(const dm::Operation& op) { return op.State == dm::OperationStateSucceeded; }

Error unsuccessful(const dm::Operation& op) {
  // Reads as "operation <id> <state>".
  return Error::Format("operation {} {}", op.Id, op.State);
}

// Compact JSON of a result; the generic object keeps its members sorted by name at every level.
std::string compactResult(const dm::Object& result) {
  // An indent of 0 gives the compact single-line form.
  auto text = encode::WriteJSON(nlohmann::json(result), 0);
  // Decoded JSON holds only finite numbers, so writing it back cannot fail.
  return text.value_or("");
}

}  // namespace

std::vector<output::Pair> operationPairs(const output::Colors& color, const dm::Operation& op) {
  std::vector<output::Pair> pairs = {
      {"ID", op.Id},
      {"Device", op.DeviceId},
      {"Command", op.Command},
      {"State", colorOperationState(color, op.State)},
      {"Created", FormatLocal(op.CreatedAt)},
      {"Updated", FormatLocal(op.UpdatedAt)},
  };
  // The error and result lines appear only when present, and an empty result object is left out.
  if (op.Error)
    pairs.emplace_back("Error", fmt::format("{}: {}", op.Error->Code, op.Error->Message));
  if (op.Result && !op.Result->empty()) pairs.emplace_back("Result", compactResult(*op.Result));
  return pairs;
}

Result<void> printOperation(output::Streams& io, const dm::Operation& op) {
  if (output::IsStructured(io)) return output::Encode(io, dm::ToJSON(op));
  output::KV(io, operationPairs(io.color, op));
  return Ok();
}

Result<void> printOperations(output::Streams& io, const OperationResults& results, bool waited) {
  if (results.size() == 1) {
    const auto& only = results.front();
    // A single host's fetch error is returned as it is, with nothing printed.
    if (only.Err) return Fail(*only.Err);
    if (auto printed = printOperation(io, only.Value); !printed) return printed;
    // The operation is printed before a waited-for unsuccessful state becomes the error.
    if (waited && !succeeded(only.Value)) return Fail(unsuccessful(only.Value));
    return Ok();
  }

  if (output::IsStructured(io)) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& result : results) {
      // Failed hosts are left out of the list, and each entry is wrapped with its profile.
      if (!result.Err)
        list.push_back(
            render::ToJSON(render::wrapped<dm::Operation>{result.Profile, result.Value, ""}));
    }
    if (auto encoded = output::Encode(io, list); !encoded) return encoded;
  } else {
    bool first = true;
    for (const auto& result : results) {
      if (result.Err) continue;
      // A blank line separates consecutive profiles.
      if (!first) *io.out << '\n';
      first = false;
      *io.out << io.color.Bold("profile: " + result.Profile) << '\n';
      output::KV(io, operationPairs(io.color, result.Value));
    }
    io.out->flush();
  }

  size_t failed = 0;
  for (const auto& result : results) {
    // A profile counts once: when polling failed, the state it was left in is not reported too.
    if (result.Err) {
      *io.err << io.color.Red("error:") << ' ' << result.Profile << ": " << result.Err->message()
              << '\n';
    } else if (waited && !succeeded(result.Value)) {
      *io.err << io.color.Red("error:") << ' ' << result.Profile << ": "
              << unsuccessful(result.Value).message() << '\n';
    } else {
      continue;
    }
    ++failed;
  }
  io.err->flush();
  // For example, three profiles with one poll failure and one unsuccessful state after waiting
  // give failed = 2 of 3.
  if (failed > 0) return Fail(render::FailureSummary(failed, results.size()));
  return Ok();
}

}  // namespace tarn::cmd::device
