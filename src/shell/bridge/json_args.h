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

#include "shell/bridge/invoke.h"

namespace lumaquill::shell {

// The one reader of call arguments, for the core's commands and the plugins alike. Its texts
// are the JSON reader's own wording ("invalid type: integer `1`, expected a string"); a library
// exception never gets through, since nothing here calls a throwing conversion.

// A reader's error text; nothing when the value was read.
using ReadFault = std::optional<std::string>;

// The edit-list reader describes null as "unit value"; everything else says "null".
enum class NullWord { Null, Unit };

std::string describe_json(const nlohmann::json& value, NullWord null_word = NullWord::Null);
std::string invalid_type(const nlohmann::json& value, std::string_view expected,
                         NullWord null_word = NullWord::Null);

// Arrays, and the bridge's binary form of an array of small integers.
bool is_sequence(const nlohmann::json& value);
std::size_t sequence_size(const nlohmann::json& value);

// Calls `each(element, index)` over an array, or over a binary value's bytes as integers, up to
// the first fault.
template <class Each>
ReadFault for_each_element(const nlohmann::json& sequence, Each&& each) {
  if (sequence.is_binary()) {
    const auto& bytes = sequence.get_binary();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (ReadFault fault = each(nlohmann::json(bytes[i]), i)) return fault;
    }
    return std::nullopt;
  }
  std::size_t i = 0;
  for (const nlohmann::json& element : sequence) {
    if (ReadFault fault = each(element, i++)) return fault;
  }
  return std::nullopt;
}

using TextMap = std::map<std::string, std::string>;

// One value of each kind. Unsigned kinds take integers only, a fraction or an exponent being a
// float; byte arrays may be binary values.
ReadFault read_text(const nlohmann::json& value, std::string& out,
                    NullWord null_word = NullWord::Null);
ReadFault read_flag(const nlohmann::json& value, bool& out, NullWord null_word = NullWord::Null);
ReadFault read_number(const nlohmann::json& value, double& out,
                      NullWord null_word = NullWord::Null);
ReadFault read_u32(const nlohmann::json& value, std::uint32_t& out);
ReadFault read_u64(const nlohmann::json& value, std::uint64_t& out);
ReadFault read_bytes(const nlohmann::json& value, std::vector<std::uint8_t>& out);
ReadFault read_text_list(const nlohmann::json& value, std::vector<std::string>& out);
ReadFault read_text_map(const nlohmann::json& value, TextMap& out);
// Any object, kept as it is; its members are read with MemberReader.
ReadFault read_object(const nlohmann::json& value, nlohmann::json& out);

// Picks the reader by the target's type.
struct ReadByType {
  ReadFault operator()(const nlohmann::json& v, std::string& out) const {
    return read_text(v, out);
  }
  ReadFault operator()(const nlohmann::json& v, bool& out) const { return read_flag(v, out); }
  ReadFault operator()(const nlohmann::json& v, double& out) const { return read_number(v, out); }
  ReadFault operator()(const nlohmann::json& v, std::uint32_t& out) const {
    return read_u32(v, out);
  }
  ReadFault operator()(const nlohmann::json& v, std::uint64_t& out) const {
    return read_u64(v, out);
  }
  ReadFault operator()(const nlohmann::json& v, std::vector<std::uint8_t>& out) const {
    return read_bytes(v, out);
  }
  ReadFault operator()(const nlohmann::json& v, std::vector<std::string>& out) const {
    return read_text_list(v, out);
  }
  ReadFault operator()(const nlohmann::json& v, TextMap& out) const {
    return read_text_map(v, out);
  }
  ReadFault operator()(const nlohmann::json& v, nlohmann::json& out) const {
    return read_object(v, out);
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// "invalid args `{key}` for command `{command}`: {inner}": how every argument error reaches the UI.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view inner);

// Finds argument `key` of `command` in the top-level object of the request's arguments; a body
// that is no object has no arguments. Nothing found gives a null `value`. The rejection text for
// a raw byte body, and for a missing key when `required`.
ReadFault find_arg(std::string_view command, std::string_view key, const InvokeRequest& request,
                   bool required, const nlohmann::json*& value);

// Reads argument `key` into `out`: the whole rejection text, or nothing once it is read. An
// optional target (std::optional) stays empty for a missing key or null; any other target is
// required, and null is then of the wrong type.
template <class T, class Read = ReadByType>
ReadFault read_arg(std::string_view command, std::string_view key, const InvokeRequest& request,
                   T& out, Read&& read = {}) {
  const nlohmann::json* value = nullptr;
  if (ReadFault fault = find_arg(command, key, request, !IsOptional<T>::value, value)) return fault;
  ReadFault fault;
  if constexpr (IsOptional<T>::value) {
    out.reset();
    if (value == nullptr || value->is_null()) return std::nullopt;
    typename T::value_type read_value{};
    fault = read(*value, read_value);
    if (!fault) out = std::move(read_value);
  } else {
    fault = read(*value, out);
  }
  if (fault) return invalid_args_text(command, key, *fault);
  return std::nullopt;
}

// Reads the members of one JSON object in turn; after the first fault it reads nothing more.
// A fault names its member: "missing field `label`", or "field `label`: " and the value's fault.
// Optional targets (std::optional, or any target read with `keep`) take absent and null members.
class MemberReader {
 public:
  // A value that is no object is the first fault.
  explicit MemberReader(const nlohmann::json& object);

  template <class T, class Read = ReadByType>
  MemberReader& read(std::string_view name, T& out, Read&& read = {}) {
    if (fault_) return *this;
    const nlohmann::json* value = find(name);
    if constexpr (IsOptional<T>::value) {
      out.reset();
      if (value == nullptr || value->is_null()) return *this;
      typename T::value_type read_value{};
      if (!note(name, read(*value, read_value))) out = std::move(read_value);
    } else {
      if (value == nullptr) {
        fault_ = "missing field `" + std::string(name) + "`";
        return *this;
      }
      note(name, read(*value, out));
    }
    return *this;
  }

  // An absent or null member leaves `out` at its default.
  template <class T, class Read = ReadByType>
  MemberReader& keep(std::string_view name, T& out, Read&& read = {}) {
    if (fault_) return *this;
    const nlohmann::json* value = find(name);
    if (value != nullptr && !value->is_null()) note(name, read(*value, out));
    return *this;
  }

  const ReadFault& fault() const { return fault_; }

 private:
  const nlohmann::json* find(std::string_view name) const;
  // Records a member's fault under its name; true when there was one.
  bool note(std::string_view name, ReadFault fault);

  const nlohmann::json& object_;
  ReadFault fault_;
};

}  // namespace lumaquill::shell
