#pragma once

// Choosing and starting the user's text editor for a settings edit.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "output/streams.h"

namespace tarn::cmd::device {

// The editor command: the first of the --editor value, TARNCTL_EDITOR, KUBE_EDITOR and EDITOR
// that is not blank, trimmed; "vi" when all are blank.
std::string resolveSettingsEditor(
    std::string_view flag_value,
    const std::function<std::optional<std::string>(std::string_view name)>& env);

// Runs the editor on path and waits for it. The command is split into words at white space,
// without a shell or quoting ("code --wait" runs code with --wait), the first word is looked
// up in PATH unless it holds a slash, and path is the last argument. The editor inherits the
// process's standard input, output and error (the terminal). Errors: "editor command is empty",
// a failure to start it, "exit status %d", "signal: %s".
Result<void> runSettingsEditor(output::Streams& io, const std::string& editor,
                               const std::string& path);

}  // namespace tarn::cmd::device
