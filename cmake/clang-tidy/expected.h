/*
 * Provides a reduced std::expected, std::unexpected and bad_expected_access on top of
 * std::variant. Index 0 holds the value and index 1 the error; the void specialization uses
 * monostate for success. Building from unexpected or unexpect_t selects the error, and a value
 * convertible to T selects the value. value() checks the state and throws bad_expected_access
 * holding a copy of the error. operator*, operator-> and error() read the variant directly.
 */
#pragma once

// For clang-tidy only; nothing in the build includes this file. clang before 16 cannot compile
// libstdc++'s <expected> (it picks destructors by requires-clauses), so .clang-tidy force-includes
// this header and defines the library header's include guard: the analysis then sees this small
// std::expected, which has the part of the interface that tarn uses.

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <typename E>
class unexpected {
 public:
  // The constraint keeps a copy or move of unexpected from matching this template, so those use
  // the implicit copy and move constructors.
  template <typename G = E>
  requires(!is_same_v<remove_cvref_t<G>, unexpected> &&
           is_constructible_v<E, G>) constexpr explicit unexpected(G&& e)
      : error_(std::forward<G>(e)) {}

  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};

// Lets unexpected(err) deduce E from the argument's decayed type.
template <typename E>
unexpected(E) -> unexpected<E>;

// The explicit default constructor stops {} from converting to unexpect_t, so the error-building
// constructor is picked only by naming unexpect.
struct unexpect_t {
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

template <typename E>
class bad_expected_access : public exception {
 public:
  explicit bad_expected_access(E e) : error_(std::move(e)) {}
  const char* what() const noexcept override { return "bad access to std::expected"; }
  const E& error() const& noexcept { return error_; }

 private:
  E error_;
};

template <typename T, typename E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  // The default state is a value-initialized T; the requires-clause removes this constructor when
  // T cannot be default-constructed.
  constexpr expected() requires is_default_constructible_v<T> : v_(in_place_index<0>) {}
  // It is implicit whenever U converts to T, so a function can return a plain value. expected and
  // in_place_t are excluded so that copies and tagged construction do not land here.
  template <typename U = T>
  requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, in_place_t> &&
           is_constructible_v<T, U>) constexpr explicit(!is_convertible_v<U, T>) expected(U&& v)
      : v_(in_place_index<0>, std::forward<U>(v)) {}
  template <typename G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  template <typename G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u.error())) {}
  template <typename... A>
  constexpr explicit expected(in_place_t, A&&... a)
      : v_(in_place_index<0>, std::forward<A>(a)...) {}
  template <typename... A>
  constexpr explicit expected(unexpect_t, A&&... a)
      : v_(in_place_index<1>, std::forward<A>(a)...) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  constexpr T& operator*() & noexcept { return *get_if<0>(&v_); }
  constexpr const T& operator*() const& noexcept { return *get_if<0>(&v_); }
  constexpr T&& operator*() && noexcept { return std::move(*get_if<0>(&v_)); }
  constexpr T* operator->() noexcept { return get_if<0>(&v_); }
  constexpr const T* operator->() const noexcept { return get_if<0>(&v_); }

  // checked() runs first in the comma expression, so in the error state it throws before the
  // variant is read.
  constexpr T& value() & { return checked(), *get_if<0>(&v_); }
  constexpr const T& value() const& { return checked(), *get_if<0>(&v_); }
  constexpr T&& value() && { return checked(), std::move(*get_if<0>(&v_)); }

  constexpr E& error() & noexcept { return *get_if<1>(&v_); }
  constexpr const E& error() const& noexcept { return *get_if<1>(&v_); }
  constexpr E&& error() && noexcept { return std::move(*get_if<1>(&v_)); }

  // The fallback goes through static_cast, so explicit conversions to T are accepted too.
  template <typename U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename U>
  constexpr T value_or(U&& fallback) && {
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
  }

  // Replaces whichever alternative is held, error included, with a value built from a.
  template <typename... A>
  constexpr T& emplace(A&&... a) {
    return v_.template emplace<0>(std::forward<A>(a)...);
  }

 private:
  constexpr void checked() const {
    if (!has_value()) throw bad_expected_access<E>(error());
  }

  // Alternatives are always selected by index, never by type, so the variant still works when T
  // and E are the same type.
  variant<T, E> v_;
};

template <typename E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  // The default-constructed variant holds monostate, which has_value reports as success.
  constexpr expected() noexcept = default;
  template <typename G>
  constexpr expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  template <typename G>
  constexpr expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u.error())) {}
  template <typename... A>
  constexpr explicit expected(unexpect_t, A&&... a)
      : v_(in_place_index<1>, std::forward<A>(a)...) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!has_value()) throw bad_expected_access<E>(error());
  }

  constexpr E& error() & noexcept { return *get_if<1>(&v_); }
  constexpr const E& error() const& noexcept { return *get_if<1>(&v_); }
  constexpr E&& error() && noexcept { return std::move(*get_if<1>(&v_)); }

 private:
  variant<monostate, E> v_;
};

}  // namespace std
