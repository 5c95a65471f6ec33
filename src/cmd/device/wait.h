#pragma once

// Following submitted operations until the host reports them finished.

#include <vector>

#include "cmd/device/clients.h"
#include "cmd/device/operation_view.h"
#include "cmdutil/clock.h"
#include "http/context.h"

namespace tarn::cmd::device {

// The submission results after waiting: every operation in results that was accepted and is
// still in progress is polled on a thread of its own, through the client of the same index,
// once a second (clock.Sleep) until it reaches a terminal state, which becomes its value.
// When a poll fails (or ctx ends) the result gets that error and keeps the submitted
// operation. Failed submissions and operations already terminal are returned as they are.
// There is no overall time limit. results[i] must belong to clients[i].
OperationResults waitForAll(const cmdutil::Clock& clock, const http::Context& ctx,
                            const std::vector<namedClient>& clients,
                            const OperationResults& results);

}  // namespace tarn::cmd::device
