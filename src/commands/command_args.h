#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "export/edit_list.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/json_args.h"

namespace lumaquill {

// A failed argument: the whole text the UI's call is rejected with.
struct ArgError {
  std::string text;
  bool operator==(const ArgError&) const = default;
};

template <class T>
using ArgResult = std::variant<T, ArgError>;

// The export's edit-list kinds, decoded from the UI's arguments below.
using exporting::CardSegment;
using exporting::EditSegment;
using exporting::HoldSegment;
using exporting::PlaySegment;
using exporting::VoClipData;

// "invalid args `{key}` for command `{command}`: {inner}": how every argument error reaches the UI.
using shell::invalid_args_text;

// Decoders of the JSON argument kinds, over the shell's argument reader that the plugins use
// too: each takes the argument `key` of `command` from the top-level object of the request's
// arguments. Optional kinds give nothing for a missing key or null; required ones fail. Keys no
// decoder asks for are never looked at.
using shell::TextMap;

ArgResult<std::string> decode_text(std::string_view command, std::string_view key,
                                   const shell::InvokeRequest& request);
ArgResult<std::optional<std::string>> decode_optional_text(std::string_view command,
                                                           std::string_view key,
                                                           const shell::InvokeRequest& request);
ArgResult<bool> decode_flag(std::string_view command, std::string_view key,
                            const shell::InvokeRequest& request);
ArgResult<std::optional<bool>> decode_optional_flag(std::string_view command, std::string_view key,
                                                    const shell::InvokeRequest& request);
ArgResult<std::uint32_t> decode_u32(std::string_view command, std::string_view key,
                                    const shell::InvokeRequest& request);
ArgResult<std::optional<std::uint32_t>> decode_optional_u32(std::string_view command,
                                                            std::string_view key,
                                                            const shell::InvokeRequest& request);
ArgResult<std::optional<std::uint64_t>> decode_optional_u64(std::string_view command,
                                                            std::string_view key,
                                                            const shell::InvokeRequest& request);
ArgResult<double> decode_number(std::string_view command, std::string_view key,
                                const shell::InvokeRequest& request);
ArgResult<std::optional<double>> decode_optional_number(std::string_view command,
                                                        std::string_view key,
                                                        const shell::InvokeRequest& request);
// Accepts an ordinary array of integers 0-255 and the bridge's binary form alike.
ArgResult<std::vector<std::uint8_t>> decode_bytes(std::string_view command, std::string_view key,
                                                  const shell::InvokeRequest& request);
ArgResult<std::vector<std::string>> decode_text_list(std::string_view command, std::string_view key,
                                                     const shell::InvokeRequest& request);
ArgResult<TextMap> decode_text_map(std::string_view command, std::string_view key,
                                   const shell::InvokeRequest& request);
// Each clip is an object with all seven members, or an array of the seven in order.
ArgResult<std::vector<VoClipData>> decode_vo_clips(std::string_view command, std::string_view key,
                                                   const shell::InvokeRequest& request);
// Each segment is an object tagged by "kind", or an array of the kind followed by the fields.
ArgResult<std::optional<std::vector<EditSegment>>> decode_optional_edit_list(
    std::string_view command, std::string_view key, const shell::InvokeRequest& request);

}  // namespace lumaquill
