#pragma once

// How operations are shown: the key-value view that "op get", "op cancel" and "cmd" share, and
// the report of "cmd" over one or several profiles.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/device_management/operation.h"
#include "core/error.h"
#include "output/streams.h"
#include "output/table.h"
#include "render/host_result.h"

namespace tarn::cmd::device {

namespace dm = api::device_management;

using OperationResults = std::vector<render::HostResult<dm::Operation>>;

// ID, Device, Command, the coloured State, Created and Updated in local time, then "Error"
// ("<code>: <message>") when there is an error and "Result" (compact JSON, members sorted by
// name) when the result has members.
std::vector<output::Pair> operationPairs(const output::Colors& color, const dm::Operation& op);

// The operation as a document (-o json|yaml) or as its key-value view.
Result<void> printOperation(output::Streams& io, const dm::Operation& op);

// The report of "cmd". One profile: its error unchanged (nothing printed), or the operation,
// and when waited, "operation <id> <state>" unless it succeeded. Several: the successful
// profiles' operations (a list of render::wrapped entries {"profile", "data"}: failed profiles
// are left out of the list and reported on standard error; or one "profile: <alias>" block
// each), then one
// "error:" line on io.err per failed profile (a submission or polling error, or when waited a
// final state other than succeeded), and "%d of %d profiles failed" when any failed.
Result<void> printOperations(output::Streams& io, const OperationResults& results, bool waited);

}  // namespace tarn::cmd::device
