#pragma once

// The one result type for calls that can fail: a value, or an error text meant for a person
// (the page, the log). Shaped like std::expected<T, std::string> so it can become that when the
// compiler has it.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumaquill {

// The failure side, constructed explicitly so a text value is never mistaken for an error.
struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  // A default value, as std::expected makes one.
  Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  // Text never becomes a value by conversion (a path or JSON value made of an error text would
  // pass for success): an error is said with Error{...}, a value of such a type built explicitly.
  template <class U>
  requires(std::is_convertible_v<U&&, std::string_view> && !std::is_same_v<std::decay_t<U>, T>)
      Result(U&&)
  = delete;
  // From anything else that converts to the value (a derived class's owning pointer, ...).
  template <class U>
  requires(std::is_convertible_v<U&&, T> && !std::is_same_v<std::decay_t<U>, T> &&
           !std::is_same_v<std::decay_t<U>, Error> && !std::is_convertible_v<U&&, std::string_view>)
      Result(U&& value)
      : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}         // NOLINT
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const& { return std::get<1>(v_).text; }
  std::string&& error() && { return std::move(std::get<1>(v_).text); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> v_;
};

// A call that gives nothing back on success.
struct Ok {};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;
  Result(Ok) {}  // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error.text)), failed_(true) {}  // NOLINT

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const std::string& error() const& { return error_; }
  std::string&& error() && { return std::move(error_); }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace lumaquill
