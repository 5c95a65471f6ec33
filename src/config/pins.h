#pragma once

#include <map>
#include <string>

#include "core/error.h"
#include "http/tls.h"

namespace tarn::config {

// The certificates pinned for profiles: alias -> the leaf certificate's SHA-256 fingerprint
// ("AB:CD:..."). They live in pins.yaml beside the configuration file, not in it: a tarn that
// does not know about pins rewrites config.yaml without the keys it does not know, and would
// silently drop them. The same lock (LockFile of the configuration file's path) guards both.
using Pins = std::map<std::string, std::string>;

// pins.yaml in the configuration file's directory; "" when config_path is "".
std::string PinsPath(const std::string& config_path);

// Reads the pins beside the configuration file at config_path. No file (or no home directory)
// gives no pins; malformed content fails with "parsing <path>: <reason>".
Result<Pins> LoadPins(const std::string& config_path);

// Writes the pins beside the configuration file, replacing the file atomically (bits 0600 for a
// new one, in a directory made with bits 0700). Callers hold the configuration file's lock.
Result<void> SavePins(const std::string& config_path, const Pins& pins);

// Sets (fingerprint not empty) or removes (empty) the pin of alias and saves the pins when that
// changes them. Callers hold the configuration file's lock.
Result<void> SetPin(const std::string& config_path, const std::string& alias,
                    const std::string& fingerprint);

// The pins of the registered profiles by the host names of their hosts, for the HTTP clients of
// a run. The configuration file and the pins are read on the first lookup and kept for the run;
// a file that cannot be read gives no pins. A host that presents another certificate fails with
// a message that names the profile, both fingerprints and how to pin the new certificate.
http::PinLookup PinsByHost(std::string config_path);

}  // namespace tarn::config
