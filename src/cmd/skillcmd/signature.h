#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "http/context.h"
#include "output/streams.h"
#include "portal/portal.h"

namespace tarn::cmd::skillcmd {

// The name the skill archive has in a release's checksums list.
inline constexpr std::string_view kSkillArchiveName = "skill.tar.gz";

// Checks a downloaded skill archive against the release latest names, for a build with a
// release key (portal/checksums.h): the checksums list of <base>/dl/<latest>/ must carry a
// signature that verifies ("signature OK"), and its skill.tar.gz line the archive's SHA-256
// digest ("sha256 OK"). A latest version without its leading "v" names the release directory
// with one, as update finds it.
Result<void> verifySkillArchive(const portal::Client& portal, const http::Context& ctx,
                                output::Streams& io, const std::string& latest,
                                std::string_view release_key, std::string_view archive);

}  // namespace tarn::cmd::skillcmd
