/*
 * Decodes the JSON arguments of UI commands into typed values. Each public decoder picks a value
 * type and goes through `required_arg` or `optional_arg`, which call the shell's argument reader
 * and turn its result into an `ArgResult`. Plain types use the shell's own readers, while clips
 * and edit segments bring `read_clips` and `read_edit_list`. Those two work down from list to
 * element to field, and `into` stores each value or passes the error text up. An error in one
 * field fails the whole argument, and nothing is kept between calls.
 */
#include "commands/command_args.h"

#include <nlohmann/json.hpp>

#include <array>

namespace lumaquill {
namespace {

using nlohmann::json;
using shell::for_each_element;
using shell::invalid_type;
using shell::is_sequence;
using shell::NullWord;
using shell::sequence_size;

using shell::read_flag;
using shell::read_number;
using shell::read_text;

// A read value stored into a field of what is being read.
template <class T, class Field>
Result<void> into(Result<T> read, Field& field) {
  // On failure the field keeps what it held and the error text alone moves on.
  if (!read) return Error{std::move(read).error()};
  field = *std::move(read);
  return Ok{};
}

// Position links the tables: entry i names what `read_clip_field` stores for index i, and is also
// that value's place in the array form. Reordering one without the other would put, say, `gain`
// into `in_point` without an error, as both are numbers.
constexpr std::array<std::string_view, 7> kClipFields{"path", "start",   "duration", "inPoint",
                                                      "gain", "crossIn", "crossOut"};

// `default` takes index 6, `crossOut`, since both callers keep the index below
// `kClipFields.size()`. An eighth name needs its own case, or it would overwrite `cross_out`.
Result<void> read_clip_field(std::size_t index, const json& value, VoClipData& clip) {
  switch (index) {
    case 0:
      return into(read_text(value), clip.path);
    case 1:
      return into(read_number(value), clip.start);
    case 2:
      return into(read_number(value), clip.duration);
    case 3:
      return into(read_number(value), clip.in_point);
    case 4:
      return into(read_number(value), clip.gain);
    case 5:
      return into(read_number(value), clip.cross_in);
    default:
      return into(read_number(value), clip.cross_out);
  }
}

// After an error the clip may be half filled, so the caller must drop it, as `read_clips` does.
Result<void> read_clip(const json& value, VoClipData& clip) {
  if (value.is_object()) {
    std::array<bool, kClipFields.size()> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < kClipFields.size(); ++i) {
        // A key that matches no name is skipped, so extra members don't fail the clip. A bad value
        // returns at once and is therefore reported ahead of a missing field.
        if (it.key() != kClipFields[i]) continue;
        if (auto read = read_clip_field(i, it.value(), clip); !read) return read;
        seen[i] = true;
      }
    }
    // Goes in table order, so `{"start": 1}` reports `path`, the first absent name.
    for (std::size_t i = 0; i < kClipFields.size(); ++i) {
      if (!seen[i]) return Error{"missing field `" + std::string(kClipFields[i]) + "`"};
    }
    return Ok{};
  }
  if (is_sequence(value)) {
    auto read = for_each_element(value, [&](const json& element, std::size_t i) -> Result<void> {
      // Surplus elements are passed over, which leaves the length check below to report the full
      // count.
      if (i >= kClipFields.size()) return Ok{};
      return read_clip_field(i, element, clip);
    });
    if (!read) return read;
    const std::size_t n = sequence_size(value);
    // Five good elements give "invalid length 5, expected struct VoClipData with 7 elements". The
    // 7 is written into the text, so it must change along with `kClipFields`.
    if (n < kClipFields.size()) {
      return Error{"invalid length " + std::to_string(n) +
                   ", expected struct VoClipData with 7 elements"};
    }
    if (n > kClipFields.size()) {
      return Error{"invalid length " + std::to_string(n) + ", expected fewer elements in array"};
    }
    return Ok{};
  }
  return Error{invalid_type(value, "struct VoClipData")};
}

// An empty sequence gives an empty list, not an error. One bad clip fails the list, and the clips
// read before it are dropped with `out`.
Result<std::vector<VoClipData>> read_clips(const json& value) {
  if (!is_sequence(value)) return Error{invalid_type(value, "a sequence")};
  std::vector<VoClipData> out;
  auto read = for_each_element(value, [&](const json& element, std::size_t) -> Result<void> {
    VoClipData clip;
    if (auto read_one = read_clip(element, clip); !read_one) return read_one;
    out.push_back(std::move(clip));
    return Ok{};
  });
  if (!read) return Error{std::move(read).error()};
  return out;
}

// The fields of each segment kind in positional order; the leading ones are required.
struct SegmentShape {
  std::string_view kind;
  std::array<std::string_view, 4> fields;
  // Loops over `fields` stop here, not at the array's size, because hold and card fill one slot of
  // the four.
  std::size_t field_count;
  // Applies to the object form alone. The array form needs `field_count` fields, so `["play", 0,
  // 5]` fails with length 2 while `{"kind": "play", "start": 0, "end": 5}` is accepted.
  std::size_t required_count;
  std::string_view positional;  // what a too short positional form expected
};

// The row order is tied to the numbers 0, 1 and 2 that `read_kind` sets, and the order of names in
// a row to the indexes of `read_segment_field`.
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
Result<void> read_kind(const json& value, std::size_t& shape, EditSegment& segment) {
  // Has to succeed before a field is read: it puts a fresh segment of the right kind in place, and
  // `read_segment_field` chooses its target by that kind. Names are compared exactly, so `Play` is
  // an unknown variant.
  if (!value.is_string()) return Error{invalid_type(value, "variant identifier", NullWord::Unit)};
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
    return Error{"unknown variant `" + kind + "`, expected one of `play`, `hold`, `card`"};
  }
  return Ok{};
}

Result<void> read_segment_field(std::size_t index, const json& value, EditSegment& segment) {
  constexpr NullWord kUnit = NullWord::Unit;
  // Hold and card have one field each, so the index is 0 for them and isn't looked at.
  if (auto* hold = std::get_if<HoldSegment>(&segment))
    return into(read_number(value, kUnit), hold->duration);
  if (auto* card = std::get_if<CardSegment>(&segment))
    return into(read_number(value, kUnit), card->duration);
  // What is neither hold nor card must be a play here; `std::get` would throw for a kind added
  // without its own branch above.
  auto& play = std::get<PlaySegment>(segment);
  switch (index) {
    case 0:
      return into(read_number(value, kUnit), play.start);
    case 1:
      return into(read_number(value, kUnit), play.end);
    case 2: {
      // Null counts as not given, so the speed that `PlaySegment{}` set stays. `start` and `end`
      // have no such exception.
      if (value.is_null()) return Ok{};
      return into(read_number(value, kUnit), play.speed);
    }
    default: {
      // With the same rule for the pitch flag, `["play", 0, 5, null, null]` has its four fields
      // and keeps both defaults.
      if (value.is_null()) return Ok{};
      return into(read_flag(value, kUnit), play.preserve_pitch);
    }
  }
}

Result<void> read_segment(const json& value, EditSegment& segment) {
  std::size_t shape_index = 0;
  if (value.is_object()) {
    // The kind is looked up before the loop because members are visited in sorted key order, where
    // `duration` and `end` come before `kind`. In the loop `kind` matches no field name and is
    // skipped.
    const auto kind = value.find("kind");
    if (kind == value.end()) return Error{"missing field `kind`"};
    if (auto read = read_kind(*kind, shape_index, segment); !read) return read;
    const SegmentShape& shape = kSegmentShapes[shape_index];
    std::array<bool, 4> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < shape.field_count; ++i) {
        if (it.key() != shape.fields[i]) continue;
        if (auto read = read_segment_field(i, it.value(), segment); !read) return read;
        seen[i] = true;
      }
    }
    // For a play this covers indexes 0 and 1, so an absent `speed` or `preservePitch` passes.
    for (std::size_t i = 0; i < shape.required_count; ++i) {
      if (!seen[i]) return Error{"missing field `" + std::string(shape.fields[i]) + "`"};
    }
    return Ok{};
  }
  if (is_sequence(value)) {
    const std::size_t n = sequence_size(value);
    // Also keeps `n - 1` below from wrapping round to a huge number.
    if (n == 0) return Error{"missing field `kind`"};
    auto read = for_each_element(value, [&](const json& element, std::size_t i) -> Result<void> {
      // Element 0 sets the kind and `shape_index` that the later elements rely on. Fields
      // therefore sit one place off: in `["play", 0, 5, 2, true]` the 5 is element 2 and field 1,
      // `end`.
      if (i == 0) return read_kind(element, shape_index, segment);
      if (i - 1 < kSegmentShapes[shape_index].field_count) {
        return read_segment_field(i - 1, element, segment);
      }
      return Ok{};
    });
    if (!read) return read;
    const SegmentShape& shape = kSegmentShapes[shape_index];
    // The reported length leaves out the kind: `["hold", 2, 3]` gives "invalid length 2, expected
    // 1 element in sequence".
    const std::size_t fields = n - 1;
    if (fields < shape.field_count) {
      return Error{"invalid length " + std::to_string(fields) + ", expected " +
                   std::string(shape.positional)};
    }
    if (fields > shape.field_count) {
      return Error{"invalid length " + std::to_string(fields) + ", expected " +
                   std::to_string(shape.field_count) +
                   (shape.field_count == 1 ? " element in sequence" : " elements in sequence")};
    }
    return Ok{};
  }
  return Error{invalid_type(value, "internally tagged enum EditSegment", NullWord::Unit)};
}

Result<std::vector<EditSegment>> read_edit_list(const json& value) {
  if (!is_sequence(value)) return Error{invalid_type(value, "a sequence")};
  std::vector<EditSegment> out;
  auto read = for_each_element(value, [&](const json& element, std::size_t) -> Result<void> {
    // The starting kind doesn't matter, as `read_kind` replaces it before a field is read.
    EditSegment segment;
    if (auto read_one = read_segment(element, segment); !read_one) return read_one;
    out.push_back(segment);
    return Ok{};
  });
  if (!read) return Error{std::move(read).error()};
  return out;
}

// `read` defaults to the shell's reader for `T`; a function such as `read_clips` can take its
// place.
template <class T, class Read = shell::ReadAs<T>>
ArgResult<T> required_arg(std::string_view command, std::string_view key,
                          const shell::InvokeRequest& request, Read read = {}) {
  auto out = shell::read_arg<T>(command, key, request, read);
  if (!out) return ArgError{std::move(out).error()};
  return *std::move(out);
}

template <class T, class Read = shell::ReadAs<T>>
ArgResult<std::optional<T>> optional_arg(std::string_view command, std::string_view key,
                                         const shell::InvokeRequest& request, Read read = {}) {
  // The optional is asked of `read_arg`, while `read` still deals with a plain `T`. An empty
  // optional is a success, so callers test for `ArgError` first and for a value second.
  auto out = shell::read_arg<std::optional<T>>(command, key, request, read);
  if (!out) return ArgError{std::move(out).error()};
  return *std::move(out);
}

}  // namespace

ArgResult<std::string> decode_text(std::string_view command, std::string_view key,
                                   const shell::InvokeRequest& request) {
  return required_arg<std::string>(command, key, request);
}

ArgResult<std::optional<std::string>> decode_optional_text(std::string_view command,
                                                           std::string_view key,
                                                           const shell::InvokeRequest& request) {
  return optional_arg<std::string>(command, key, request);
}

ArgResult<bool> decode_flag(std::string_view command, std::string_view key,
                            const shell::InvokeRequest& request) {
  return required_arg<bool>(command, key, request);
}

ArgResult<std::optional<bool>> decode_optional_flag(std::string_view command, std::string_view key,
                                                    const shell::InvokeRequest& request) {
  return optional_arg<bool>(command, key, request);
}

ArgResult<std::uint32_t> decode_u32(std::string_view command, std::string_view key,
                                    const shell::InvokeRequest& request) {
  return required_arg<std::uint32_t>(command, key, request);
}

ArgResult<std::optional<std::uint32_t>> decode_optional_u32(std::string_view command,
                                                            std::string_view key,
                                                            const shell::InvokeRequest& request) {
  return optional_arg<std::uint32_t>(command, key, request);
}

ArgResult<std::optional<std::uint64_t>> decode_optional_u64(std::string_view command,
                                                            std::string_view key,
                                                            const shell::InvokeRequest& request) {
  return optional_arg<std::uint64_t>(command, key, request);
}

ArgResult<double> decode_number(std::string_view command, std::string_view key,
                                const shell::InvokeRequest& request) {
  return required_arg<double>(command, key, request);
}

ArgResult<std::optional<double>> decode_optional_number(std::string_view command,
                                                        std::string_view key,
                                                        const shell::InvokeRequest& request) {
  return optional_arg<double>(command, key, request);
}

ArgResult<std::vector<std::uint8_t>> decode_bytes(std::string_view command, std::string_view key,
                                                  const shell::InvokeRequest& request) {
  return required_arg<std::vector<std::uint8_t>>(command, key, request);
}

ArgResult<std::vector<std::string>> decode_text_list(std::string_view command, std::string_view key,
                                                     const shell::InvokeRequest& request) {
  return required_arg<std::vector<std::string>>(command, key, request);
}

ArgResult<TextMap> decode_text_map(std::string_view command, std::string_view key,
                                   const shell::InvokeRequest& request) {
  return required_arg<TextMap>(command, key, request);
}

ArgResult<std::vector<VoClipData>> decode_vo_clips(std::string_view command, std::string_view key,
                                                   const shell::InvokeRequest& request) {
  return required_arg<std::vector<VoClipData>>(command, key, request, read_clips);
}

// Three outcomes stay apart: an error, no list at all, and a list, which may be empty when the UI
// sent an empty array.
ArgResult<std::optional<std::vector<EditSegment>>> decode_optional_edit_list(
    std::string_view command, std::string_view key, const shell::InvokeRequest& request) {
  return optional_arg<std::vector<EditSegment>>(command, key, request, read_edit_list);
}

}  // namespace lumaquill
