/*
 * Packs an outgoing JSON value into a wire body and unpacks a request body into JSON. Encoding
 * picks text, a single byte section or a frame; for a frame, the byte arrays are pulled out and
 * their paths and lengths go into the head in the same order as the sections. Decoding walks that
 * list in order, putting each run of bytes back at its path. Raw bytes have no decoding branch and
 * would be parsed as JSON text, so callers must test for that type first.
 */
#include "shell/bridge/wire_body.h"

#include <charconv>
#include <utility>

#include "shell/bridge/json_walk.h"
#include "shell/bridge/wire_json.h"

namespace lumaquill::shell {
namespace {

using json = nlohmann::json;

bool has_binary(const json& v) {
  return !walk_json(
      v, [](const json& x, const JsonStep&) { return !x.is_binary(); }, [](const json&) {});
}

struct Section {
  json path;
  // Borrowed from the walked value, which must outlive the section unchanged.
  std::span<const std::uint8_t> bytes;
};

// `v` with null in place of each byte array, whose path and bytes go to `sections` in order.
json strip_bytes(const json& v, std::vector<Section>& sections) {
  json out;
  // These pointers stay valid because an array grows only after its previous element is complete,
  // and object entries do not move when others are added.
  std::vector<json*> open;  // the containers of `out` being filled, outermost first
  json::array_t path;       // the keys and indices to the value at hand
  walk_json(
      v,
      [&](const json& x, const JsonStep& step) {
        json* place = &out;
        if (step.depth > 0) {
          // Cuts the path back to the parent's before adding this step: in {"a":[7,bytes]} the
          // path ["a",0] shrinks to ["a"], then becomes ["a",1].
          path.resize(step.depth - 1);
          path.emplace_back(step.key != nullptr ? json(*step.key) : json(step.index));
          json& parent = *open[step.depth - 1];
          place = step.key != nullptr ? &parent[*step.key] : &parent.emplace_back();
        }
        if (x.is_binary()) {
          sections.push_back({json(path), x.get_binary()});
          *place = nullptr;
        } else if (x.is_structured()) {
          *place = x.is_object() ? json::object() : json::array();
          // Drops finished containers at this depth or deeper, so that open[depth] is the one just
          // created.
          open.resize(step.depth);
          open.push_back(place);
        } else {
          *place = x;
        }
        return true;
      },
      [](const json&) {});
  return out;
}

// The place a section's path names: an existing null in `value`.
json* section_place(json& value, const json& path) {
  json* at = &value;
  const auto step = [&](const json& key) {
    if (at->is_object() && key.is_string()) {
      const auto it = at->find(key.get<std::string>());
      at = it == at->end() ? nullptr : &*it;
    } else if (at->is_array() && key.is_number_unsigned() && key.get<std::size_t>() < at->size()) {
      at = &(*at)[key.get<std::size_t>()];
    } else {
      at = nullptr;
    }
  };
  if (path.is_binary()) {  // a long path of small indices reads as bytes
    // An unsigned byte makes an unsigned JSON number, the only kind the step accepts as an index.
    for (const std::uint8_t i : path.get_binary()) {
      if (at != nullptr) step(json(i));
    }
  } else if (path.is_array()) {
    for (const auto& key : path) {
      if (at != nullptr) step(key);
    }
  } else {
    return nullptr;
  }
  // Requiring null also rejects a repeated path, since the first section has already replaced the
  // null there.
  return at != nullptr && at->is_null() ? at : nullptr;
}

Result<json> decode_frame(std::span<const std::uint8_t> body) {
  const auto* text = reinterpret_cast<const char*>(body.data());
  const std::string_view all(text, body.size());
  const std::size_t line = all.find('\n');
  std::size_t head_length = 0;
  // The number must end exactly at the line feed. One too large for size_t leaves head_length at
  // 0, and the empty head then fails to parse.
  if (line == std::string_view::npos || line == 0 ||
      std::from_chars(text, text + line, head_length).ptr != text + line ||
      head_length > all.size() - line - 1) {
    return Error{"a byte frame without a head"};
  }
  auto head = parse_wire_json(all.substr(line + 1, head_length));
  if (!head) return Error{head.error()};
  if (!head->is_array() || head->size() != 2 || !(*head)[1].is_array()) {
    return Error{"a byte frame's head is not [value, sections]"};
  }
  json value = std::move((*head)[0]);
  std::size_t at = line + 1 + head_length;
  for (const auto& section : (*head)[1]) {
    if (!section.is_array() || section.size() != 2 || !section[1].is_number_unsigned()) {
      return Error{"a byte frame's section is not [path, length]"};
    }
    const std::size_t length = section[1].get<std::size_t>();
    json* place = section_place(value, section[0]);
    if (place == nullptr) return Error{"a byte frame's section has no place in its value"};
    // `at` never passes the body's end, so this subtraction cannot wrap, whereas at + length could
    // for a huge length.
    if (length > body.size() - at) return Error{"a byte frame's sections overrun it"};
    *place = json::binary(
        std::vector<std::uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(at),
                                  body.begin() + static_cast<std::ptrdiff_t>(at + length)));
    at += length;
  }
  if (at != body.size()) return Error{"a byte frame holds more bytes than its sections"};
  return value;
}

}  // namespace

std::size_t WireBody::size() const {
  std::size_t n = head.size();
  for (const auto& s : sections) n += s.size();
  return n;
}

WireBody encode_wire_body(json value) {
  WireBody body;
  if (!has_binary(value)) {
    body.content_type = kJsonType;
    body.head = dump_wire_json(value);
    return body;
  }
  // Shared ownership keeps the value at one address, so the spans survive moving or copying the
  // body.
  const auto owner = std::make_shared<const json>(std::move(value));
  body.owner = owner;
  if (owner->is_binary()) {
    body.content_type = kBytesType;
    body.sections.emplace_back(owner->get_binary());
    return body;
  }
  std::vector<Section> sections;
  const json stripped = strip_bytes(*owner, sections);
  json list = json::array();
  for (auto& s : sections) {
    list.push_back(json::array({std::move(s.path), s.bytes.size()}));
    body.sections.push_back(s.bytes);
  }
  const std::string head = "[" + dump_wire_json(stripped) + "," + dump_wire_json(list) + "]";
  body.content_type = kFrameType;
  // For {"a":bytes} with 3 bytes, the head is [{"a":null},[[["a"],3]]], so the text starts with 24
  // and the whole body takes 3 + 24 + 3 = 30 bytes.
  body.head = std::to_string(head.size()) + "\n" + head;
  return body;
}

// A prefix match, so parameters may follow the type.
bool is_bytes_type(std::string_view content_type) { return content_type.starts_with(kBytesType); }

Result<json> decode_wire_body(std::string_view content_type, std::span<const std::uint8_t> body) {
  if (content_type.starts_with(kFrameType)) return decode_frame(body);
  return parse_wire_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace lumaquill::shell
