/*
 * Turns JSON values into C++ values, or into the text of what is wrong with them. The single-value
 * readers test the type before they convert, and on a mismatch call invalid_type, which words the
 * value through describe_json. Lists and maps pass their elements to those readers and stop at the
 * first fault, giving back no partial result. find_arg picks one argument out of a request, while
 * MemberReader holds on to the first fault in an object until result is asked for it.
 */
#include "shell/bridge/json_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumaquill::shell {
namespace {

using nlohmann::json;

// Shortest text that reads back as the same double, laid out as a JSON reader prints it:
// integral values keep ".0", very large or small ones switch to an exponent ("1e20", "1.5e-7").
std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // signbit, unlike a comparison with zero, also catches negative zero, which comes out as "-0.0".
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";

  char buffer[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double:
  // 123.5 gives "1.235e+02". The sign is already in `out`, hence fabs.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = text.substr(e + 1);
  const bool negative_exponent = exponent_text.front() == '-';
  // from_chars accepts no leading plus, so the sign is cut off here and a minus put back after
  // parsing.
  if (exponent_text.front() == '+' || negative_exponent) exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  // value = digits * 10^k, and 10^(kk-1) <= value < 10^kk
  const int length = static_cast<int>(digits.size());
  // For 123.5 the digits are 1235 and the exponent is 2, so k = 2 - 3 = -1 and kk = 4 - 1 = 3: the
  // decimal point belongs after the third digit.
  const int k = exponent - (length - 1);
  const int kk = length + k;
  // Plain notation covers kk from -4 to 16. 100 has digits 1 and k = 2, giving "100.0"; 0.00012
  // has digits 12 and kk = -3, giving three zeros after the point; 1e16 has kk = 17 and falls
  // through to an exponent.
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, kk) + "." + digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    // kk - 1 is the exponent with one digit before the point. A lone digit gets no point at all:
    // "1e20", but "1.5e-7" for digits 15 and kk = -6.
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// A string as a debug print shows it: quoted, with quotes, backslashes and controls escaped.
std::string quote(std::string_view text) {
  std::string out = "\"";
  // The bytes are taken as unsigned so that those from 0x80 up, the parts of multi-byte UTF-8
  // characters, don't compare as below 0x20 and pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

template <class T>
Result<T> read_unsigned(const json& value, std::string_view name) {
  constexpr std::uint64_t kMax = std::numeric_limits<T>::max();
  // This test has to come first, because is_number_integer is true for unsigned values too, and
  // reading one above the int64 range as signed would turn it negative.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > kMax) {
      return Error{"invalid value: integer `" + std::to_string(n) + "`, expected " +
                   std::string(name)};
    }
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The sign is tested before the cast, which would turn -1 into a huge positive number. A
    // non-negative value can still arrive here when the JSON was built from a signed C++ integer.
    if (n < 0 || static_cast<std::uint64_t>(n) > kMax) {
      return Error{"invalid value: integer `" + std::to_string(n) + "`, expected " +
                   std::string(name)};
    }
    return static_cast<T>(n);
  }
  return Error{invalid_type(value, name)};
}

}  // namespace

std::string describe_json(const json& value, NullWord null_word) {
  switch (value.type()) {
    case json::value_t::null:
      return null_word == NullWord::Unit ? "unit value" : "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + quote(value.get_ref<const std::string&>());
    case json::value_t::array:
    case json::value_t::binary:  // the bridge's form of an array of small integers
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type(const json& value, std::string_view expected, NullWord null_word) {
  return "invalid type: " + describe_json(value, null_word) + ", expected " + std::string(expected);
}

bool is_sequence(const json& value) { return value.is_array() || value.is_binary(); }

// The library's size() counts a binary value as one element, so its bytes have to be counted
// through get_binary.
std::size_t sequence_size(const json& value) {
  return value.is_binary() ? value.get_binary().size() : value.size();
}

Result<std::string> read_text(const json& value, NullWord null_word) {
  if (!value.is_string()) return Error{invalid_type(value, "a string", null_word)};
  return value.get_ref<const std::string&>();
}

Result<bool> read_flag(const json& value, NullWord null_word) {
  if (!value.is_boolean()) return Error{invalid_type(value, "a boolean", null_word)};
  return value.get<bool>();
}

Result<double> read_number(const json& value, NullWord null_word) {
  // is_number covers integers as well, so 3 reads as 3.0; integers beyond 2^53 may be rounded.
  if (!value.is_number()) return Error{invalid_type(value, "f64", null_word)};
  return value.get<double>();
}

Result<std::uint32_t> read_u32(const json& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::uint64_t> read_u64(const json& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::vector<std::uint8_t>> read_bytes(const json& value) {
  // Binary elements are bytes already and need no range check, unlike array elements: [1, 256]
  // fails with "invalid value: integer `256`, expected u8".
  if (value.is_binary()) {
    const auto& bytes = value.get_binary();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  if (!value.is_array()) return Error{invalid_type(value, "a sequence")};
  std::vector<std::uint8_t> out;
  out.reserve(value.size());
  for (const json& element : value) {
    auto byte = read_unsigned<std::uint8_t>(element, "u8");
    if (!byte) return Error{std::move(byte).error()};
    out.push_back(*byte);
  }
  return out;
}

Result<std::vector<std::string>> read_text_list(const json& value) {
  // for_each_element would also iterate over an object's values, so other kinds are turned away
  // first. A binary value gets through, but its bytes arrive as integers and fail in read_text, so
  // only an empty one gives a list.
  if (!is_sequence(value)) return Error{invalid_type(value, "a sequence")};
  std::vector<std::string> out;
  auto read = for_each_element(value, [&](const json& element, std::size_t) -> Result<void> {
    auto text = read_text(element);
    if (!text) return Error{std::move(text).error()};
    out.push_back(*std::move(text));
    return Ok{};
  });
  if (!read) return Error{std::move(read).error()};
  return out;
}

Result<TextMap> read_text_map(const json& value) {
  if (!value.is_object()) return Error{invalid_type(value, "a map")};
  TextMap out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    auto text = read_text(it.value());
    if (!text) return Error{std::move(text).error()};
    out.emplace(it.key(), *std::move(text));
  }
  return out;
}

Result<json> read_object(const json& value) {
  if (!value.is_object()) return Error{invalid_type(value, "a map")};
  return value;
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view inner) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(inner);
  return text;
}

Result<const json*> find_arg(std::string_view command, std::string_view key,
                             const InvokeRequest& request, bool required) {
  const json* value = nullptr;
  const std::string c(command);
  const std::string k(key);
  // A raw body is refused even when the argument is optional, so it can't pass for a missing key.
  if (request.raw) {
    return Error{invalid_args_text(command, key,
                                   "command " + c + " expected a value for key " + k +
                                       " but the IPC call used a bytes payload")};
  }
  if (request.args.is_object()) {
    const auto it = request.args.find(key);
    // The pointer leads into `request.args` and is good only while that stays alive and unchanged.
    // A key whose value is null is found, and gives a pointer to a null value rather than a null
    // pointer.
    if (it != request.args.end()) value = &*it;
  }
  if (value == nullptr && required) {
    return Error{invalid_args_text(command, key, "command " + c + " missing required key " + k)};
  }
  return value;
}

// Only a reference is kept, so the object must outlive the reader. With a fault set here, read and
// keep return before they look anything up.
MemberReader::MemberReader(const json& object) : object_(object) {
  if (!object.is_object()) fault_ = invalid_type(object, "a map");
}

const json* MemberReader::find(std::string_view name) const {
  // On a value that is no object the library's find returns end(), so this gives a null pointer.
  const auto it = object_.find(name);
  return it == object_.end() ? nullptr : &*it;
}

Result<void> MemberReader::result() const {
  // The fault is copied out, so result can be called again.
  if (fault_) return Error{*fault_};
  return Ok{};
}

}  // namespace lumaquill::shell
