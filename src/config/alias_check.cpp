#include "config/alias_check.h"

#include "config/resolve.h"
#include "core/strings.h"

namespace tarn::config {

namespace {

bool validUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t code_point = 0;
    size_t length = DecodeUTF8(text, i, code_point);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

Result<void> CheckNewAlias(std::string_view alias) {
  auto refuse = [&](std::string_view why) {
    return Fail(Error::Format("invalid alias {}: {}", Quote(alias), why));
  };
  if (alias.find(',') != std::string_view::npos) {
    return refuse("an alias cannot contain a comma (--profile separates aliases with commas)");
  }
  // Without a comma the list has at most one piece: the alias trimmed, or none when blank.
  auto pieces = splitProfileList(alias);
  if (pieces.empty()) return refuse("an alias cannot be empty or blank");
  if (pieces.front() != alias) {
    return refuse(
        "an alias cannot start or end with white space (--profile trims it from each alias)");
  }
  if (alias.starts_with('-')) {
    return refuse("an alias cannot start with \"-\" (it would be read as an option)");
  }
  if (alias.starts_with('@')) {
    return refuse("an alias cannot start with \"@\" (reserved for host groups, @<group>)");
  }
  // The configuration file holds UTF-8 only: such an alias could not be saved.
  if (!validUTF8(alias)) return refuse("an alias must be valid UTF-8");
  return Ok();
}

}  // namespace tarn::config
