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

// A reader's error text; nothing when the value was read.
using Fault = shell::ReadFault;

constexpr std::array<std::string_view, 7> kClipFields{"path", "start",   "duration", "inPoint",
                                                      "gain", "crossIn", "crossOut"};

Fault read_clip_field(std::size_t index, const json& value, VoClipData& clip) {
  switch (index) {
    case 0:
      return read_text(value, clip.path);
    case 1:
      return read_number(value, clip.start);
    case 2:
      return read_number(value, clip.duration);
    case 3:
      return read_number(value, clip.in_point);
    case 4:
      return read_number(value, clip.gain);
    case 5:
      return read_number(value, clip.cross_in);
    default:
      return read_number(value, clip.cross_out);
  }
}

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
      if (!seen[i]) return "missing field `" + std::string(kClipFields[i]) + "`";
    }
    return std::nullopt;
  }
  if (is_sequence(value)) {
    Fault fault = for_each_element(value, [&](const json& element, std::size_t i) -> Fault {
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
  std::size_t required_count;
  std::string_view positional;  // what a too short positional form expected
};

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
  if (auto* hold = std::get_if<HoldSegment>(&segment))
    return read_number(value, hold->duration, kUnit);
  if (auto* card = std::get_if<CardSegment>(&segment))
    return read_number(value, card->duration, kUnit);
  auto& play = std::get<PlaySegment>(segment);
  switch (index) {
    case 0:
      return read_number(value, play.start, kUnit);
    case 1:
      return read_number(value, play.end, kUnit);
    case 2: {
      if (value.is_null()) return std::nullopt;
      double speed = 0;
      if (Fault fault = read_number(value, speed, kUnit)) return fault;
      play.speed = speed;
      return std::nullopt;
    }
    default: {
      if (value.is_null()) return std::nullopt;
      bool keep = true;
      if (Fault fault = read_flag(value, keep, kUnit)) return fault;
      play.preserve_pitch = keep;
      return std::nullopt;
    }
  }
}

Fault read_segment(const json& value, EditSegment& segment) {
  std::size_t shape_index = 0;
  if (value.is_object()) {
    const auto kind = value.find("kind");
    if (kind == value.end()) return "missing field `kind`";
    if (Fault fault = read_kind(*kind, shape_index, segment)) return fault;
    const SegmentShape& shape = kSegmentShapes[shape_index];
    std::array<bool, 4> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < shape.field_count; ++i) {
        if (it.key() != shape.fields[i]) continue;
        if (Fault fault = read_segment_field(i, it.value(), segment)) return fault;
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < shape.required_count; ++i) {
      if (!seen[i]) return "missing field `" + std::string(shape.fields[i]) + "`";
    }
    return std::nullopt;
  }
  if (is_sequence(value)) {
    const std::size_t n = sequence_size(value);
    if (n == 0) return "missing field `kind`";
    Fault fault = for_each_element(value, [&](const json& element, std::size_t i) -> Fault {
      if (i == 0) return read_kind(element, shape_index, segment);
      if (i - 1 < kSegmentShapes[shape_index].field_count) {
        return read_segment_field(i - 1, element, segment);
      }
      return std::nullopt;
    });
    if (fault) return fault;
    const SegmentShape& shape = kSegmentShapes[shape_index];
    const std::size_t fields = n - 1;
    if (fields < shape.field_count) {
      return "invalid length " + std::to_string(fields) + ", expected " +
             std::string(shape.positional);
    }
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

template <class T, class Read = shell::ReadByType>
ArgResult<T> required_arg(std::string_view command, std::string_view key,
                          const shell::InvokeRequest& request, Read read = {}) {
  T out{};
  if (Fault fault = shell::read_arg(command, key, request, out, read)) return ArgError{*fault};
  return out;
}

template <class T, class Read = shell::ReadByType>
ArgResult<std::optional<T>> optional_arg(std::string_view command, std::string_view key,
                                         const shell::InvokeRequest& request, Read read = {}) {
  std::optional<T> out;
  if (Fault fault = shell::read_arg(command, key, request, out, read)) return ArgError{*fault};
  return out;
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

ArgResult<std::optional<std::vector<EditSegment>>> decode_optional_edit_list(
    std::string_view command, std::string_view key, const shell::InvokeRequest& request) {
  return optional_arg<std::vector<EditSegment>>(command, key, request, read_edit_list);
}

}  // namespace lumaquill
