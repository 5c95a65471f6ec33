#pragma once

// Following submitted operations until the host reports them finished.

#include <functional>
#include <vector>

#include "cmd/device/skeleton.h"
#include "cmd/device/views/operation.h"
#include "cmdutil/clock.h"
#include "http/context.h"

namespace tarn::cmd::device {

// The submission results after waiting: every operation in results that was accepted and is
// still in progress is polled through the host's client of the same index, once a second
// (clock.Sleep) until it reaches a terminal state, which becomes its value; the operations are
// followed at once in the hosts' worker pool (Hosts::Concurrently). When a poll fails (or the
// hosts' context ends) the result gets that error and keeps the submitted operation. Failed
// submissions and operations already terminal are returned as they are. There is no overall
// time limit. results[i] must belong to host i. ended(i), when given, is called (from any task)
// once the wait for results[i] is over.
OperationResults waitForAll(const cmdutil::Clock& clock, const Hosts& hosts,
                            const OperationResults& results,
                            const std::function<void(size_t)>& ended = nullptr);

}  // namespace tarn::cmd::device
