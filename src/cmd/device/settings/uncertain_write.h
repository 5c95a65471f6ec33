#pragma once

// A settings write whose answer was lost after the request had gone out: the host may have
// applied the change, so the error says how to look.

#include <string>

#include "core/error.h"

namespace tarn::cmd::device {

// err unchanged unless err.AnswerLost(); then "<err>; the change may have been applied, check
// with \"tarn device settings get <device_id>\"", with " --profile <profile>" after the id when
// profile is not empty (the run addressed its hosts by profile, so the check must too).
Error SettingsWriteError(Error err, const std::string& device_id, const std::string& profile);

}  // namespace tarn::cmd::device
