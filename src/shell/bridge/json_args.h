#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/bridge/invoke.h"

namespace lumaquill::shell {

// The one reader of call arguments, for the core's commands and the plugins alike. Its texts
// are the JSON reader's own wording ("invalid type: integer `1`, expected a string"); a library
// exception never gets through, since nothing here calls a throwing conversion.

// The edit-list reader describes null as "unit value"; everything else says "null".
enum class NullWord { Null, Unit };

std::string describe_json(const nlohmann::json& value, NullWord null_word = NullWord::Null);
std::string invalid_type(const nlohmann::json& value, std::string_view expected,
                         NullWord null_word = NullWord::Null);

// Arrays, and the bridge's binary form of an array of small integers.
bool is_sequence(const nlohmann::json& value);
std::size_t sequence_size(const nlohmann::json& value);

// Calls `each(element, index)` (giving a Result<void>) over an array, or over a binary value's
// bytes as integers, up to the first fault.
template <class Each>
Result<void> for_each_element(const nlohmann::json& sequence, Each&& each) {
  if (sequence.is_binary()) {
    const auto& bytes = sequence.get_binary();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (Result<void> read = each(nlohmann::json(bytes[i]), i); !read) return read;
    }
    return Ok{};
  }
  std::size_t i = 0;
  for (const nlohmann::json& element : sequence) {
    if (Result<void> read = each(element, i++); !read) return read;
  }
  return Ok{};
}

using TextMap = std::map<std::string, std::string>;

// One value of each kind, or the text of its fault. Unsigned kinds take integers only, a
// fraction or an exponent being a float; byte arrays may be binary values.
Result<std::string> read_text(const nlohmann::json& value, NullWord null_word = NullWord::Null);
Result<bool> read_flag(const nlohmann::json& value, NullWord null_word = NullWord::Null);
Result<double> read_number(const nlohmann::json& value, NullWord null_word = NullWord::Null);
Result<std::uint32_t> read_u32(const nlohmann::json& value);
Result<std::uint64_t> read_u64(const nlohmann::json& value);
Result<std::vector<std::uint8_t>> read_bytes(const nlohmann::json& value);
Result<std::vector<std::string>> read_text_list(const nlohmann::json& value);
Result<TextMap> read_text_map(const nlohmann::json& value);
// Any object, kept as it is; its members are read with MemberReader.
Result<nlohmann::json> read_object(const nlohmann::json& value);

// The reader of a kind, picked by the type it gives: ReadAs<bool>{}(value).
template <class T>
struct ReadAs {
  Result<T> operator()(const nlohmann::json& v) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return read_text(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      return read_flag(v);
    } else if constexpr (std::is_same_v<T, double>) {
      return read_number(v);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      return read_u32(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
      return read_u64(v);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      return read_bytes(v);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      return read_text_list(v);
    } else if constexpr (std::is_same_v<T, TextMap>) {
      return read_text_map(v);
    } else {
      static_assert(std::is_same_v<T, nlohmann::json>, "no reader of this kind");
      return read_object(v);
    }
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// What is read into a target: the value of an optional one, else the target's own type.
template <class T>
struct ReadValue {
  using type = T;
};
template <class T>
struct ReadValue<std::optional<T>> {
  using type = T;
};
template <class T>
using ReadValueOf = typename ReadValue<T>::type;

// "invalid args `{key}` for command `{command}`: {inner}": how every argument error reaches the UI.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view inner);

// Finds argument `key` of `command` in the top-level object of the request's arguments; a body
// that is no object has no arguments. Nothing found gives a null pointer. The rejection text for
// a raw byte body, and for a missing key when `required`.
Result<const nlohmann::json*> find_arg(std::string_view command, std::string_view key,
                                       const InvokeRequest& request, bool required);

// Reads argument `key`: its value, or the whole rejection text. An optional target
// (std::optional) is empty for a missing key or null; any other target is required, and null is
// then of the wrong type.
template <class T, class Read = ReadAs<ReadValueOf<T>>>
Result<T> read_arg(std::string_view command, std::string_view key, const InvokeRequest& request,
                   Read&& read = {}) {
  auto found = find_arg(command, key, request, !IsOptional<T>::value);
  if (!found) return Error{std::move(found).error()};
  const nlohmann::json* value = *found;
  if constexpr (IsOptional<T>::value) {
    if (value == nullptr || value->is_null()) return T{};
  }
  auto read_value = read(*value);
  if (!read_value) return Error{invalid_args_text(command, key, read_value.error())};
  return T(*std::move(read_value));
}

// Reads the members of one JSON object in turn; after the first fault it reads nothing more.
// A fault names its member: "missing field `label`", or "field `label`: " and the value's fault.
// Optional targets (std::optional, or any target read with `keep`) take absent and null members.
class MemberReader {
 public:
  // A value that is no object is the first fault.
  explicit MemberReader(const nlohmann::json& object);

  template <class T, class Read = ReadAs<ReadValueOf<T>>>
  MemberReader& read(std::string_view name, T& out, Read&& read = {}) {
    if (fault_) return *this;
    const nlohmann::json* value = find(name);
    if constexpr (IsOptional<T>::value) {
      out.reset();
      if (value == nullptr || value->is_null()) return *this;
    } else if (value == nullptr) {
      fault_ = "missing field `" + std::string(name) + "`";
      return *this;
    }
    note(name, read(*value), out);
    return *this;
  }

  // An absent or null member leaves `out` at its default.
  template <class T, class Read = ReadAs<T>>
  MemberReader& keep(std::string_view name, T& out, Read&& read = {}) {
    if (fault_) return *this;
    const nlohmann::json* value = find(name);
    if (value != nullptr && !value->is_null()) note(name, read(*value), out);
    return *this;
  }

  // Nothing once every member was read, else the first fault.
  Result<void> result() const;
  // `value` (what the members were read into) once every member was read, else the first fault.
  template <class T>
  Result<std::decay_t<T>> result(T&& value) const {
    if (fault_) return Error{*fault_};
    return std::forward<T>(value);
  }

 private:
  const nlohmann::json* find(std::string_view name) const;
  // Stores a member's value, or records its fault under its name.
  template <class T, class V>
  void note(std::string_view name, Result<V> read, T& out) {
    if (!read) {
      fault_ = "field `" + std::string(name) + "`: " + std::move(read).error();
    } else {
      out = *std::move(read);
    }
  }

  const nlohmann::json& object_;
  std::optional<std::string> fault_;
};

}  // namespace lumaquill::shell
