#include "cmdutil/random.h"

#include <sys/random.h>

#include <cerrno>

namespace tarn::cmdutil {

Result<void> SystemRandomBytes(std::span<uint8_t> buffer) {
  size_t filled = 0;
  // getrandom may return fewer bytes than asked for (large requests, signals), so loop.
  while (filled < buffer.size()) {
    ssize_t n = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno("getrandom", errno));
    }
    filled += static_cast<size_t>(n);
  }
  return Ok();
}

}  // namespace tarn::cmdutil
