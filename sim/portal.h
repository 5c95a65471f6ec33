#pragma once

#include <string>

#include "sim/wire.h"

namespace tarn::sim {

// Serves the distribution portal from a directory: GET /<path> answers the file root/<path>;
// for /dl/<path> the file root/dl/<path> is taken, or root/<path> when the directory has no
// dl/ folder, so a flat folder holding latest.txt, release folders and skill.tar.gz works.
// Paths that climb out of the root, and anything but regular files, are not found.
Reply ServePortal(const std::string& root, const Request& request);

}  // namespace tarn::sim
