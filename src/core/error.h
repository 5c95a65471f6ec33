#pragma once

#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace tarn {

// An error value: a message and, optionally, the error it wraps. Wrapping embeds the inner
// message in the outer one ("parsing /x: bad indent") and keeps the inner error as the cause,
// so callers can still ask what went wrong underneath.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  // An error that came from the operating system (errno); Is() can find its code in a chain.
  Error(std::string message, std::error_code code) : message_(std::move(message)), code_(code) {}

  // "context: inner message", keeping inner as the cause.
  static Error Wrap(std::string_view context, Error inner);
  // Wrapf(inner, "parsing {}: {}", path): formats the message with the inner error's message
  // filling the last placeholder, and keeps inner as the cause.
  template <typename... Args>
  static Error Wrapf(Error inner, fmt::format_string<Args..., const std::string&> format,
                     Args&&... args) {
    std::string text = fmt::format(format, std::forward<Args>(args)..., inner.message());
    Error outer(std::move(text));
    outer.cause_ = std::make_shared<Error>(std::move(inner));
    return outer;
  }
  // A fresh error from a format, without a cause.
  template <typename... Args>
  static Error Format(fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...));
  }
  // An error from errno, with its system text appended: "open /x: Permission denied".
  static Error FromErrno(std::string_view context, int err);

  const std::string& message() const { return message_; }
  const Error* Cause() const { return cause_.get(); }
  std::error_code code() const { return code_; }

  // True when this error or any error it wraps carries the given system error code.
  bool Is(std::errc code) const;
  // True when a permission error (EACCES or EPERM) is anywhere in the chain.
  bool IsPermission() const {
    return Is(std::errc::permission_denied) || Is(std::errc::operation_not_permitted);
  }
  bool IsNotFound() const { return Is(std::errc::no_such_file_or_directory); }

  // Marks the failure of an exchange whose request had gone out whole before the connection
  // broke or went silent: the host may have acted on it although its answer was lost.
  Error& MarkAnswerLost() {
    answer_lost_ = true;
    return *this;
  }
  // True when this error or any error it wraps was marked so.
  bool AnswerLost() const;

 private:
  std::string message_;
  std::error_code code_;
  std::shared_ptr<const Error> cause_;
  bool answer_lost_ = false;
};

template <typename T>
using Result = std::expected<T, Error>;

// The error side of a Result, for `return Fail(...)`.
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

// Result<void> helper: success.
inline Result<void> Ok() { return {}; }

}  // namespace tarn
