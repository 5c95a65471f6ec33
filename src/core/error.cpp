/*
 * Builds Error chains: wrapping keeps the inner error as a shared cause, and the queries walk from
 * an error down through every cause.
 */
#include "core/error.h"

#include <cstring>

namespace tarn {

Error Error::Wrap(std::string_view context, Error inner) {
  Error outer(fmt::format("{}: {}", context, inner.message()));
  outer.cause_ = std::make_shared<Error>(std::move(inner));
  return outer;
}

Error Error::FromErrno(std::string_view context, int err) {
  return Error(fmt::format("{}: {}", context, std::strerror(err)),
               std::error_code(err, std::generic_category()));
}

bool Error::Is(std::errc code) const {
  // Each link is checked, so a code set deep in a wrapped chain is still found.
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->code_ == std::make_error_code(code)) return true;
  }
  return false;
}

bool Error::AnswerLost() const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->answer_lost_) return true;
  }
  return false;
}

}  // namespace tarn
