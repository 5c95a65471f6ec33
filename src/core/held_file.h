#pragma once

// Temporary files that show whether their writer still lives. A writer keeps an exclusive flock
// on its temporary file for as long as it has the file open; the kernel drops the lock when the
// writer exits, however it ends. A temporary file whose lock anyone can take was therefore left
// by a writer that died (killed during a save or an update) and can go.

#include <functional>
#include <string>
#include <string_view>

namespace tarn {

// Locks the file just created and open at fd for this writer. False when the file is no
// longer this writer's to use: a sweep (RemoveStaleFiles) found it unlocked in the instant after
// its creation and removed it, or is about to. The caller then closes fd and creates another.
bool HoldNewFile(int fd);

// Removes the entries of dir whose names match and that no live writer holds: regular files only
// (a symbolic link or anything else is left alone and never followed), removed only while this
// sweep holds their lock. Best effort: what cannot be opened, locked or removed stays.
void RemoveStaleFiles(const std::string& dir,
                      const std::function<bool(std::string_view name)>& matches);

}  // namespace tarn
