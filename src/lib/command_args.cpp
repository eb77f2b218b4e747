/*
 * Turns the JSON arguments of a command call into typed values, or into an error text that names
 * the key and the command. The public decoders pass a reader to required_arg or optional_arg,
 * which refuse a raw payload, look up the key and run the reader on a fresh value. Readers nest,
 * from lists down to single fields, and return a Fault that is empty on success. The first fault
 * ends the reading, and the partly filled value is dropped with it.
 */
#include "lib/command_args.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumaquill {
namespace {

using nlohmann::json;

// A reader's error text; nothing when the value was read.
using Fault = std::optional<std::string>;

// The edit-list reader describes null as "unit value"; everything else says "null".
enum class NullWord { Null, Unit };

// Shortest text that reads back as the same double, laid out as a JSON reader prints it:
// integral values keep ".0", very large or small ones switch to an exponent ("1e20", "1.5e-7").
std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The sign bit is tested rather than value < 0, so negative zero prints as "-0.0". From here on
  // only the magnitude is formatted.
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";

  char buffer[64];
  // With no precision given, to_chars writes the fewest digits that read back as the same double.
  // Scientific form gives one fixed layout to take apart: 1234.5 becomes "1.2345e+03".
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
  // from_chars doesn't accept a leading plus, so the sign is taken off here and put back after the
  // parse.
  if (exponent_text.front() == '+' || negative_exponent) exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  // value = digits * 10^k, and 10^(kk-1) <= value < 10^kk
  const int length = static_cast<int>(digits.size());
  // For 1234.5 the digits are "12345" and the exponent is 3, so k is -1 and kk is 4: the decimal
  // point falls after the fourth digit.
  const int k = exponent - (length - 1);
  const int kk = length + k;
  // Whole numbers of up to 16 digits are written out with zeros: 1e15 has kk 16 and prints in
  // full, while 1e16 has kk 17 and falls through to "1e16".
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, kk) + "." + digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    // Small values get their leading zeros: 0.00012 has the digits "12" and kk -3, so three zeros
    // go before them. 0.00001 (kk -4) is the smallest power of ten written this way, and 0.000001
    // becomes "1e-6".
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    // The exponent belongs to the first digit, hence kk - 1: 1.5e-7 has kk -6 and prints with -7.
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// A string as a debug print shows it: quoted, with quotes, backslashes and controls escaped.
std::string quote(std::string_view text) {
  std::string out = "\"";
  // Taken as unsigned so that bytes from 0x80 up don't compare as negative and get escaped as
  // controls. They pass through unchanged, which keeps UTF-8 text intact.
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

// Names the type found and, for scalars, its value, as the middle part of a type error. Only null
// depends on null_word.
std::string describe(const json& value, NullWord null_word) {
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

// The string "7" given for a u32 yields: invalid type: string "7", expected u32.
std::string invalid_type(const json& value, std::string_view expected,
                         NullWord null_word = NullWord::Null) {
  return "invalid type: " + describe(value, null_word) + ", expected " + std::string(expected);
}

// Both forms must be accepted wherever a list is read, since a list of small integers can arrive
// as binary.
bool is_sequence(const json& value) { return value.is_array() || value.is_binary(); }

std::size_t sequence_size(const json& value) {
  return value.is_binary() ? value.get_binary().size() : value.size();
}

// Calls `each(element, index)` over an array, or over a binary value's bytes as integers, up to
// the first fault.
template <class Each>
Fault for_each_element(const json& sequence, Each&& each) {
  if (sequence.is_binary()) {
    const auto& bytes = sequence.get_binary();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Each byte is wrapped as a JSON integer so that one callback serves both forms. A binary
      // value given for a list of strings therefore fails at its first byte with an ordinary type
      // error.
      if (Fault fault = each(json(bytes[i]), i)) return fault;
    }
    return std::nullopt;
  }
  std::size_t i = 0;
  for (const json& element : sequence) {
    if (Fault fault = each(element, i++)) return fault;
  }
  return std::nullopt;
}

// On a fault `out` is left untouched, as in the boolean and number readers below.
Fault read_string(const json& value, std::string& out, NullWord null_word = NullWord::Null) {
  if (!value.is_string()) return invalid_type(value, "a string", null_word);
  out = value.get_ref<const std::string&>();
  return std::nullopt;
}

Fault read_bool(const json& value, bool& out, NullWord null_word = NullWord::Null) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean", null_word);
  out = value.get<bool>();
  return std::nullopt;
}

Fault read_f64(const json& value, double& out, NullWord null_word = NullWord::Null) {
  // Integers count as numbers here, so 3 is read as 3.0. Above 2^53 an integer may be rounded to
  // the nearest double.
  if (!value.is_number()) return invalid_type(value, "f64", null_word);
  out = value.get<double>();
  return std::nullopt;
}

// Integers only: a fraction or an exponent makes a float, which is the wrong type.
template <class T>
Fault read_unsigned(const json& value, T& out, std::string_view name) {
  constexpr std::uint64_t kMax = std::numeric_limits<T>::max();
  // Must be tested before the signed case: the library's is_number_integer is also true for
  // unsigned values, and one above the signed 64-bit maximum would be misread there.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > kMax)
      return "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(name);
    out = static_cast<T>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The sign is checked before the cast, because -1 cast to unsigned would become the largest
    // 64-bit value and, for a 64-bit T, pass the range check.
    if (n < 0 || static_cast<std::uint64_t>(n) > kMax) {
      return "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(name);
    }
    out = static_cast<T>(n);
    return std::nullopt;
  }
  return invalid_type(value, name);
}

// A binary value is copied whole. An array goes element by element through the u8 range check, so
// 255 is accepted while 256, -1 and 1.0 are faults. An empty list of either form gives an empty
// vector.
Fault read_bytes(const json& value, std::vector<std::uint8_t>& out) {
  if (value.is_binary()) {
    const auto& bytes = value.get_binary();
    out.assign(bytes.begin(), bytes.end());
    return std::nullopt;
  }
  if (!value.is_array()) return invalid_type(value, "a sequence");
  out.reserve(value.size());
  for (const json& element : value) {
    std::uint8_t byte = 0;
    if (Fault fault = read_unsigned(element, byte, "u8")) return fault;
    out.push_back(byte);
  }
  return std::nullopt;
}

Fault read_text_list(const json& value, std::vector<std::string>& out) {
  if (!is_sequence(value)) return invalid_type(value, "a sequence");
  // Elements are appended in order, and the first one that isn't a string stops the list. Strings
  // before it are already in `out`, so a caller must not use `out` after a fault.
  return for_each_element(value, [&](const json& element, std::size_t) -> Fault {
    std::string text;
    if (Fault fault = read_string(element, text)) return fault;
    out.push_back(std::move(text));
    return std::nullopt;
  });
}

// Keys are taken as they are and only the values are checked. A null value is a fault, not an
// absent entry.
Fault read_text_map(const json& value, TextMap& out) {
  if (!value.is_object()) return invalid_type(value, "a map");
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string text;
    if (Fault fault = read_string(it.value(), text)) return fault;
    out.emplace(it.key(), std::move(text));
  }
  return std::nullopt;
}

// The order is a contract: it is the order of the positional form, and each index selects the
// matching case in read_clip_field. A reordering or a new field has to be made in both places.
constexpr std::array<std::string_view, 7> kClipFields{"path", "start",   "duration", "inPoint",
                                                      "gain", "crossIn", "crossOut"};

Fault read_clip_field(std::size_t index, const json& value, VoClipData& clip) {
  switch (index) {
    case 0:
      return read_string(value, clip.path);
    case 1:
      return read_f64(value, clip.start);
    case 2:
      return read_f64(value, clip.duration);
    case 3:
      return read_f64(value, clip.in_point);
    case 4:
      return read_f64(value, clip.gain);
    case 5:
      return read_f64(value, clip.cross_in);
    // Stands for index 6, crossOut. Both callers pass only indexes below the size of kClipFields.
    default:
      return read_f64(value, clip.cross_out);
  }
}

// Accepts an object with named fields or a sequence in the order of kClipFields. The two differ on
// extras: unknown keys of an object are passed over, while surplus elements of a sequence are an
// error.
Fault read_clip(const json& value, VoClipData& clip) {
  if (value.is_object()) {
    std::array<bool, kClipFields.size()> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < kClipFields.size(); ++i) {
        if (it.key() != kClipFields[i]) continue;
        if (Fault fault = read_clip_field(i, it.value(), clip)) return fault;
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < kClipFields.size(); ++i) {
      // Checked after all the keys, so a field of the wrong type is reported before a missing one.
      // Among several missing fields the first in kClipFields order is named.
      if (!seen[i]) return "missing field `" + std::string(kClipFields[i]) + "`";
    }
    return std::nullopt;
  }
  if (is_sequence(value)) {
    Fault fault = for_each_element(value, [&](const json& element, std::size_t i) -> Fault {
      // Surplus elements are skipped here and left to the length check below. Type faults
      // therefore come first: a five-element clip whose path is a number reports the path, not its
      // length.
      return i < kClipFields.size() ? read_clip_field(i, element, clip) : std::nullopt;
    });
    if (fault) return fault;
    const std::size_t n = sequence_size(value);
    if (n < kClipFields.size()) {
      return "invalid length " + std::to_string(n) + ", expected struct VoClipData with 7 elements";
    }
    if (n > kClipFields.size()) {
      return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
    }
    return std::nullopt;
  }
  return invalid_type(value, "struct VoClipData");
}

Fault read_clips(const json& value, std::vector<VoClipData>& out) {
  if (!is_sequence(value)) return invalid_type(value, "a sequence");
  return for_each_element(value, [&](const json& element, std::size_t) -> Fault {
    // A new clip for each element, so no value carries over from the one before.
    VoClipData clip;
    if (Fault fault = read_clip(element, clip)) return fault;
    out.push_back(std::move(clip));
    return std::nullopt;
  });
}

// The fields of each segment kind in positional order; the leading ones are required.
struct SegmentShape {
  std::string_view kind;
  std::array<std::string_view, 4> fields;
  std::size_t field_count;
  // The loops must stop at these counts rather than at the array's size, because shapes with one
  // field leave the other slots as empty names.
  std::size_t required_count;
  std::string_view positional;  // what a too short positional form expected
};

// The position of each entry is the index that read_kind sets, so the order here and the numbers
// there must change together.
constexpr std::array<SegmentShape, 3> kSegmentShapes{{
    {"play",
     {"start", "end", "speed", "preservePitch"},
     4,
     2,
     "struct variant EditSegment::Play with 4 elements"},
    {"hold", {"duration"}, 1, 1, "struct variant EditSegment::Hold with 1 element"},
    {"card", {"duration"}, 1, 1, "struct variant EditSegment::Card with 1 element"},
}};

// The segment's variant is chosen by the index of its shape.
Fault read_kind(const json& value, std::size_t& shape, EditSegment& segment) {
  // Has to succeed before any field is read: it puts the matching alternative into the variant,
  // and read_segment_field picks its target by that alternative. Kinds match exactly, so "Play" is
  // unknown.
  if (!value.is_string()) return invalid_type(value, "variant identifier", NullWord::Unit);
  const auto& kind = value.get_ref<const std::string&>();
  if (kind == "play") {
    shape = 0;
    segment = PlaySegment{};
  } else if (kind == "hold") {
    shape = 1;
    segment = HoldSegment{};
  } else if (kind == "card") {
    shape = 2;
    segment = CardSegment{};
  } else {
    return "unknown variant `" + kind + "`, expected one of `play`, `hold`, `card`";
  }
  return std::nullopt;
}

Fault read_segment_field(std::size_t index, const json& value, EditSegment& segment) {
  constexpr NullWord kUnit = NullWord::Unit;
  // The hold and card kinds have a single field, so the index needs no check for them.
  if (auto* hold = std::get_if<HoldSegment>(&segment))
    return read_f64(value, hold->duration, kUnit);
  if (auto* card = std::get_if<CardSegment>(&segment))
    return read_f64(value, card->duration, kUnit);
  // std::get throws if the variant holds another alternative, so a new kind needs its own branch
  // above this line.
  auto& play = std::get<PlaySegment>(segment);
  switch (index) {
    case 0:
      return read_f64(value, play.start, kUnit);
    case 1:
      return read_f64(value, play.end, kUnit);
    case 2: {
      // A null speed keeps the default of PlaySegment, just as an object without the key does. The
      // same holds for preservePitch below.
      if (value.is_null()) return std::nullopt;
      double speed = 0;
      if (Fault fault = read_f64(value, speed, kUnit)) return fault;
      play.speed = speed;
      return std::nullopt;
    }
    default: {
      if (value.is_null()) return std::nullopt;
      bool keep = true;
      if (Fault fault = read_bool(value, keep, kUnit)) return fault;
      play.preserve_pitch = keep;
      return std::nullopt;
    }
  }
}

Fault read_segment(const json& value, EditSegment& segment) {
  std::size_t shape_index = 0;
  if (value.is_object()) {
    // Looked up ahead of the loop because the fields can't be interpreted without it, and
    // iteration may reach others first: in a key-sorted object "duration" and "end" come before
    // "kind".
    const auto kind = value.find("kind");
    if (kind == value.end()) return "missing field `kind`";
    if (Fault fault = read_kind(*kind, shape_index, segment)) return fault;
    const SegmentShape& shape = kSegmentShapes[shape_index];
    std::array<bool, 4> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < shape.field_count; ++i) {
        // The "kind" key matches no field name, so it is passed over here like an unknown key.
        if (it.key() != shape.fields[i]) continue;
        if (Fault fault = read_segment_field(i, it.value(), segment)) return fault;
        seen[i] = true;
      }
    }
    // Only the leading fields are demanded: a play segment needs start and end, and may omit speed
    // and preservePitch.
    for (std::size_t i = 0; i < shape.required_count; ++i) {
      if (!seen[i]) return "missing field `" + std::string(shape.fields[i]) + "`";
    }
    return std::nullopt;
  }
  if (is_sequence(value)) {
    const std::size_t n = sequence_size(value);
    if (n == 0) return "missing field `kind`";
    Fault fault = for_each_element(value, [&](const json& element, std::size_t i) -> Fault {
      // Element 0 sets shape_index and the variant, which the calls for later elements rely on, so
      // the elements have to be visited in order. Fields are shifted by one: element 1 is field 0.
      if (i == 0) return read_kind(element, shape_index, segment);
      if (i - 1 < kSegmentShapes[shape_index].field_count) {
        return read_segment_field(i - 1, element, segment);
      }
      return std::nullopt;
    });
    if (fault) return fault;
    const SegmentShape& shape = kSegmentShapes[shape_index];
    const std::size_t fields = n - 1;
    // Unlike an object, a sequence must fill the optional places too. ["play", 0, 5] has 2 fields
    // and fails against 4, while ["play", 0, 5, null, null] is accepted.
    if (fields < shape.field_count) {
      return "invalid length " + std::to_string(fields) + ", expected " +
             std::string(shape.positional);
    }
    // The count leaves out the kind, so ["hold", 2, 3] reports "invalid length 2, expected 1
    // element in sequence".
    if (fields > shape.field_count) {
      return "invalid length " + std::to_string(fields) + ", expected " +
             std::to_string(shape.field_count) +
             (shape.field_count == 1 ? " element in sequence" : " elements in sequence");
    }
    return std::nullopt;
  }
  return invalid_type(value, "internally tagged enum EditSegment", NullWord::Unit);
}

Fault read_edit_list(const json& value, std::vector<EditSegment>& out) {
  if (!is_sequence(value)) return invalid_type(value, "a sequence");
  return for_each_element(value, [&](const json& element, std::size_t) -> Fault {
    EditSegment segment;
    if (Fault fault = read_segment(element, segment)) return fault;
    out.push_back(segment);
    return std::nullopt;
  });
}

// Every error of the argument helpers is built here, so they all share the prefix with key and
// command.
ArgError fail(std::string_view command, std::string_view key, std::string_view inner) {
  return ArgError{invalid_args_text(command, key, inner)};
}

ArgError bytes_payload(std::string_view command, std::string_view key) {
  return fail(command, key,
              "command " + std::string(command) + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
}

// The pointer refers into `args` and is valid only while that value lives unchanged. Arguments
// that aren't an object have no keys, so a lookup in them ends as a missing key and not as a type
// error.
const json* find_key(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A key that is present with null isn't missing: it reaches the reader, which reports "invalid
// type: null" with the type it expected. Only an absent key gives the "missing required key" text.
template <class T, class Read>
ArgResult<T> required_arg(std::string_view command, std::string_view key,
                          const shell::InvokeRequest& request, Read read) {
  if (request.raw) return bytes_payload(command, key);
  const json* value = find_key(request.args, key);
  if (value == nullptr) {
    return fail(command, key,
                "command " + std::string(command) + " missing required key " + std::string(key));
  }
  T out{};
  if (Fault fault = read(*value, out)) return fail(command, key, *fault);
  return out;
}

template <class T, class Read>
ArgResult<std::optional<T>> optional_arg(std::string_view command, std::string_view key,
                                         const shell::InvokeRequest& request, Read read) {
  if (request.raw) return bytes_payload(command, key);
  const json* value = find_key(request.args, key);
  // Absent and null mean the same here and skip the reader. Any other value must be read in full,
  // so a wrong type is an error and never counts as absent.
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  T out{};
  if (Fault fault = read(*value, out)) return fail(command, key, *fault);
  return std::optional<T>(std::move(out));
}

// These give the readers the plain two-argument form that the helpers call. A default argument
// such as null_word is lost when a function is passed as a value, and the integer reader also
// needs its type name for error texts.
Fault text(const json& value, std::string& out) { return read_string(value, out); }
Fault flag(const json& value, bool& out) { return read_bool(value, out); }
Fault number(const json& value, double& out) { return read_f64(value, out); }
Fault u32(const json& value, std::uint32_t& out) { return read_unsigned(value, out, "u32"); }
Fault u64(const json& value, std::uint64_t& out) { return read_unsigned(value, out, "u64"); }

}  // namespace

// Key "width", command "resize" and the inner text "x" give: invalid args `width` for command
// `resize`: x.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view inner) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(inner);
  return text;
}

ArgResult<std::string> decode_text(std::string_view command, std::string_view key,
                                   const shell::InvokeRequest& request) {
  return required_arg<std::string>(command, key, request, text);
}

// An empty string is a value and comes back as such; only an absent key or null gives an empty
// optional.
ArgResult<std::optional<std::string>> decode_optional_text(std::string_view command,
                                                           std::string_view key,
                                                           const shell::InvokeRequest& request) {
  return optional_arg<std::string>(command, key, request, text);
}

ArgResult<bool> decode_flag(std::string_view command, std::string_view key,
                            const shell::InvokeRequest& request) {
  return required_arg<bool>(command, key, request, flag);
}

ArgResult<std::optional<bool>> decode_optional_flag(std::string_view command, std::string_view key,
                                                    const shell::InvokeRequest& request) {
  return optional_arg<bool>(command, key, request, flag);
}

// Accepts 0 to 4294967295. One more is an "invalid value" fault, while 3.0 is a float and so an
// "invalid type" fault.
ArgResult<std::uint32_t> decode_u32(std::string_view command, std::string_view key,
                                    const shell::InvokeRequest& request) {
  return required_arg<std::uint32_t>(command, key, request, u32);
}

ArgResult<std::optional<std::uint32_t>> decode_optional_u32(std::string_view command,
                                                            std::string_view key,
                                                            const shell::InvokeRequest& request) {
  return optional_arg<std::uint32_t>(command, key, request, u32);
}

// Covers the full unsigned 64-bit range without passing through a double, so large values stay
// exact.
ArgResult<std::optional<std::uint64_t>> decode_optional_u64(std::string_view command,
                                                            std::string_view key,
                                                            const shell::InvokeRequest& request) {
  return optional_arg<std::uint64_t>(command, key, request, u64);
}

ArgResult<double> decode_number(std::string_view command, std::string_view key,
                                const shell::InvokeRequest& request) {
  return required_arg<double>(command, key, request, number);
}

ArgResult<std::optional<double>> decode_optional_number(std::string_view command,
                                                        std::string_view key,
                                                        const shell::InvokeRequest& request) {
  return optional_arg<double>(command, key, request, number);
}

// The list must sit under the key, as binary or as an array. A request whose whole payload is raw
// is refused here as well.
ArgResult<std::vector<std::uint8_t>> decode_bytes(std::string_view command, std::string_view key,
                                                  const shell::InvokeRequest& request) {
  return required_arg<std::vector<std::uint8_t>>(command, key, request, read_bytes);
}

ArgResult<std::vector<std::string>> decode_text_list(std::string_view command, std::string_view key,
                                                     const shell::InvokeRequest& request) {
  return required_arg<std::vector<std::string>>(command, key, request, read_text_list);
}

ArgResult<TextMap> decode_text_map(std::string_view command, std::string_view key,
                                   const shell::InvokeRequest& request) {
  return required_arg<TextMap>(command, key, request, read_text_map);
}

// One bad clip fails the whole list. An empty list decodes without error, so a caller that needs a
// clip has to check for that itself.
ArgResult<std::vector<VoClipData>> decode_vo_clips(std::string_view command, std::string_view key,
                                                   const shell::InvokeRequest& request) {
  return required_arg<std::vector<VoClipData>>(command, key, request, read_clips);
}

// An empty list gives an optional that holds an empty vector, which differs from the empty
// optional of an absent key or null.
ArgResult<std::optional<std::vector<EditSegment>>> decode_optional_edit_list(
    std::string_view command, std::string_view key, const shell::InvokeRequest& request) {
  return optional_arg<std::vector<EditSegment>>(command, key, request, read_edit_list);
}

}  // namespace lumaquill
