#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/fs_scope.h"
#include "platform/files/path_walk.h"

namespace lumaquill::shell {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// A single "bytes=" range against a file of `size` bytes: nothing when the header is absent,
// malformed or asks for several ranges (the whole file is served then); `unsatisfiable` when
// it lies past the end.
struct RangeRequest {
  std::optional<ByteRange> range;
  bool unsatisfiable = false;
};
RangeRequest parse_range(std::string_view header, std::uint64_t size);

// What to answer for one asset request; the glue streams `length` bytes from `offset` of the
// file open at `fd`, which is what the scope was judged on (never reopened by name).
struct AssetPlan {
  int status = 200;
  std::filesystem::path file;  // canonical
  UniqueFd fd;
  std::uint64_t size = 0;  // of the whole file
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool send_body = true;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string error;  // body text of an error answer
};

// The local path an asset URL names ("/" + the URI-encoded absolute path).
std::string asset_path_from_url_path(std::string_view url_path);
// The same of a URL path already decoded ("/" + the absolute path).
std::string asset_path_from_decoded(std::string decoded);

std::string asset_content_type(const std::filesystem::path& file);

// `reads`, when given, is what the asking window may read: a file must lie in both it and the
// scope, and one outside either is refused alike.
AssetPlan plan_asset_request(std::string_view method, std::string_view url_path,
                             std::optional<std::string_view> range_header,
                             const platform::PathScope& scope, std::string_view allowed_origin,
                             const platform::PathScope* reads = nullptr);
// The same for the local path itself, decoded already.
AssetPlan plan_file_request(std::string_view method, const std::string& requested,
                            std::optional<std::string_view> range_header,
                            const platform::PathScope& scope, std::string_view allowed_origin,
                            const platform::PathScope* reads = nullptr);

// The planned bytes, read from the plan's file; fewer when the file has shrunk since, and then
// the plan's length, status and headers say what was read (416 when nothing of the range is
// left).
std::vector<std::uint8_t> read_planned_bytes(AssetPlan& plan);

}  // namespace lumaquill::shell
