#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

// The bodies of bridge calls and replies, by content type:
// - JSON text;
// - raw bytes: a request whose arguments are themselves bytes, or a reply that is one byte array;
// - a frame, for JSON that holds byte arrays: the byte arrays travel as they are, after the
//   JSON. A frame is the decimal length of its head, a line feed, the head, then the byte
//   sections one after another. The head is the JSON text `[value, [[path, length], ...]]`:
//   the value with null where each byte array was, and for each section the path to its place
//   (object keys as strings, array indices as numbers) and its length.
inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kBytesType = "application/octet-stream";
inline constexpr std::string_view kFrameType = "application/vnd.lumaquill.frame";

// A body on its way out: a text head and the byte sections after it, which point into `owner`
// (so the bytes are not copied to be written).
struct WireBody {
  std::string content_type;
  std::string head;
  std::shared_ptr<const nlohmann::json> owner;
  std::vector<std::span<const std::uint8_t>> sections;

  std::size_t size() const;
};

// A reply value as a body: a byte array (a binary value) as its bytes, a value holding byte
// arrays as a frame, any other value as JSON.
WireBody encode_wire_body(nlohmann::json value);

// True when a request of this content type carries raw bytes rather than JSON arguments.
bool is_bytes_type(std::string_view content_type);

// The arguments in a request body: a frame's value with its sections as binary values, or
// (any other type) JSON text as `parse_wire_json` reads it. The error is the page's text.
Result<nlohmann::json> decode_wire_body(std::string_view content_type,
                                        std::span<const std::uint8_t> body);

}  // namespace lumaquill::shell
