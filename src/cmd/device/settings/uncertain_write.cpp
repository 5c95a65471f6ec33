/*
 * Adds a hint to check the device's settings to errors whose answer was lost after the request
 * went out, leaving all other errors unchanged.
 */
#include "cmd/device/settings/uncertain_write.h"

namespace tarn::cmd::device {

Error SettingsWriteError(Error err, const std::string& device_id, const std::string& profile) {
  if (!err.AnswerLost()) return err;
  std::string check = "tarn device settings get " + device_id;
  if (!profile.empty()) check += " --profile " + profile;
  return Error::Wrapf(std::move(err), "{1}; the change may have been applied, check with \"{0}\"",
                      check);
}

}  // namespace tarn::cmd::device
