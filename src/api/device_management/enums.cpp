/*
 * Matches a state exactly and case-sensitively against the three terminal constants; any other
 * string is not terminal.
 */
#include "api/device_management/enums.h"

namespace tarn::api::device_management {

bool IsTerminalOperationState(std::string_view state) {
  return state == OperationStateSucceeded || state == OperationStateFailed ||
         state == OperationStateCanceled;
}

}  // namespace tarn::api::device_management
