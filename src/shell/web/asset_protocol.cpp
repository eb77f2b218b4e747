/*
 * Plans and reads answers for local files requested by a page. plan_file_request() checks the
 * method, opens the file within the permitted scope, and fills an AssetPlan with status, headers,
 * open descriptor and byte range; plan_asset_request() does the same from a still encoded URL
 * path. read_planned_bytes() then reads that range through the planned descriptor. If the file has
 * become shorter meanwhile, it corrects the plan's status and headers, so they should be sent
 * after the read and not before.
 */
#include "shell/web/asset_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

#include "shell/files/fs_access.h"
#include "shell/web/app_protocol.h"

namespace lumaquill::shell {
namespace {

// Accepts plain decimal digits and nothing else: a sign, a trailing character as in "12x", or a
// value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Put on refusals as well as on files, so that a page from the allowed origin can read the status
// of a failed request.
void add_answer_headers(AssetPlan& plan, std::string_view origin) {
  plan.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  plan.headers.emplace_back("Access-Control-Expose-Headers",
                            "Content-Range, Accept-Ranges, Content-Length");
  plan.headers.emplace_back("Vary", "Origin");
  // A local file can change under the same URL: no engine cache keeps its answer.
  plan.headers.emplace_back("Cache-Control", "no-store");
}

AssetPlan error_plan(int status, std::string text, std::string_view origin) {
  AssetPlan plan;
  plan.status = status;
  plan.send_body = false;
  plan.error = std::move(text);
  plan.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  add_answer_headers(plan, origin);
  return plan;
}

}  // namespace

// Has three outcomes: a range, `unsatisfiable`, or neither. Neither means the header is ignored
// and the whole file is served, which is what malformed headers, other units and lists of several
// ranges get. A returned range lies inside the file and holds at least one byte.
RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  RangeRequest out;
  header = trim(header);
  if (!header.starts_with("bytes=")) return out;
  std::string_view spec = trim(header.substr(6));
  if (spec.find(',') != std::string_view::npos) return out;
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return out;
  const auto first_text = trim(spec.substr(0, dash));
  const auto last_text = trim(spec.substr(dash + 1));
  if (first_text.empty()) {
    // A suffix: the last N bytes.
    auto n = parse_number(last_text);
    if (!n) return out;
    if (*n == 0 || size == 0) {
      out.unsatisfiable = true;
      return out;
    }
    // With a size of 1000, "bytes=-200" gives offset 800 and length 200; "bytes=-2000" is cut to
    // the whole file.
    const std::uint64_t len = std::min(*n, size);
    out.range = ByteRange{size - len, len};
    return out;
  }
  auto first = parse_number(first_text);
  if (!first) return out;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    auto l = parse_number(last_text);
    // Checked before `last` is cut to the file's end. For 1000 bytes, "1500-1600" must reach the
    // test below and be unsatisfiable; with the end already cut to 999 it would look reversed and
    // be ignored.
    if (!l || *l < *first) return out;
    last = std::min(*l, last);
  }
  // Also catches every start in an empty file, where `last` is just a placeholder.
  if (*first >= size) {
    out.unsatisfiable = true;
    return out;
  }
  // Both ends are inclusive, hence the + 1: "bytes=900-5000" of 1000 bytes has its end cut to 999
  // and gives offset 900, length 100.
  out.range = ByteRange{*first, last - *first + 1};
  return out;
}

std::string asset_path_from_url_path(std::string_view url_path) {
  return asset_path_from_decoded(percent_decode_path(url_path));
}

std::string asset_path_from_decoded(std::string decoded) {
  // "/" + encodeURIComponent(absolute path) decodes to "//abs/path"; drop the URL's own slash.
  if (decoded.starts_with("/")) decoded.erase(0, 1);
  // A path that came with a single slash gets it back, so "/home/a.mp4" and "//home/a.mp4" both
  // end as "/home/a.mp4". An empty path becomes "/".
  if (!decoded.starts_with("/")) decoded.insert(0, "/");
  return decoded;
}

// Goes by the name alone, ignoring case, and does not look at the content. Keys carry the dot
// because extension() returns it; an unlisted or missing extension gives the generic binary type.
std::string asset_content_type(const std::filesystem::path& file) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".mp4", "video/mp4"},         {".m4v", "video/mp4"},
      {".m4a", "audio/mp4"},         {".webm", "video/webm"},
      {".mkv", "video/x-matroska"},  {".mov", "video/quicktime"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"},     {".ico", "image/vnd.microsoft.icon"},
      {".wav", "audio/wav"},         {".mp3", "audio/mpeg"},
      {".aac", "audio/aac"},         {".ogg", "audio/ogg"},
      {".opus", "audio/ogg"},        {".flac", "audio/flac"},
      {".json", "application/json"}, {".lqp", "application/json"},
      {".txt", "text/plain"},        {".html", "text/html"},
      {".css", "text/css"},          {".js", "text/javascript"},
      {".ttf", "font/ttf"},          {".otf", "font/otf"},
      {".woff", "font/woff"},        {".woff2", "font/woff2"},
  };
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

AssetPlan plan_asset_request(std::string_view method, std::string_view url_path,
                             std::optional<std::string_view> range_header,
                             const platform::PathScope& scope, std::string_view allowed_origin,
                             const platform::PathScope* reads) {
  return plan_file_request(method, asset_path_from_url_path(url_path), range_header, scope,
                           allowed_origin, reads);
}

// Takes a path that is already decoded; decoding again would change names that contain a "%".
// `reads` may be null, in which case `scope` alone decides.
AssetPlan plan_file_request(std::string_view method, const std::string& requested,
                            std::optional<std::string_view> range_header,
                            const platform::PathScope& scope, std::string_view allowed_origin,
                            const platform::PathScope* reads) {
  // A browser's preflight for the Range header. It is answered without opening the file, so it
  // tells nothing about whether the file exists.
  if (method == "OPTIONS") {
    AssetPlan plan;
    plan.status = 204;
    plan.send_body = false;
    add_answer_headers(plan, allowed_origin);
    plan.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    plan.headers.emplace_back("Access-Control-Allow-Headers", "Range");
    return plan;
  }
  if (method != "GET" && method != "HEAD") {
    return error_plan(405, "method not allowed", allowed_origin);
  }
  // Walked in what the window may read, so that a refusal tells nothing of what lies beyond it.
  auto opened = fs_open_file(reads != nullptr ? *reads : scope, requested);
  if (const auto* e = std::get_if<FsError>(&opened)) {
    switch (e->kind) {
      case FsError::Kind::Forbidden:
        return error_plan(403, "forbidden path: " + requested, allowed_origin);
      case FsError::Kind::NotAFile:
        return error_plan(404, "not a file: " + requested, allowed_origin);
      case FsError::Kind::System:
        // A missing file and a path that runs through something other than a directory are both
        // "not found"; other system errors are reported as 500 with their message.
        if (e->error == ENOENT || e->error == ENOTDIR) {
          return error_plan(404, "file not found: " + requested, allowed_origin);
        }
        return error_plan(500, e->message, allowed_origin);
    }
  }
  auto& file = std::get<OpenedFile>(opened);
  // When the open was done under `reads`, `scope` has still to be asked. The path of the open
  // descriptor is checked along with the file's path, so the answer concerns the file that was
  // really opened.
  if (reads != nullptr &&
      !platform::admits(scope, file.path, platform::descriptor_path(file.fd.get()))) {
    return error_plan(403, "forbidden path: " + requested, allowed_origin);
  }
  const std::uint64_t size = file.size;

  AssetPlan plan;
  plan.file = std::move(file.path);
  // The plan takes over the descriptor, so later reads come from the file checked here even if
  // another one has since taken its name.
  plan.fd = std::move(file.fd);
  plan.size = size;
  // HEAD gets the same status and headers as GET, including Content-Length, but no body.
  plan.send_body = method == "GET";
  plan.headers.emplace_back("Content-Type", asset_content_type(plan.file));
  plan.headers.emplace_back("Accept-Ranges", "bytes");
  add_answer_headers(plan, allowed_origin);
  plan.length = size;
  if (range_header) {
    const RangeRequest range = parse_range(*range_header, size);
    if (range.unsatisfiable) {
      AssetPlan refused = error_plan(416, "range not satisfiable", allowed_origin);
      refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return refused;
    }
    if (range.range) {
      plan.status = 206;
      plan.offset = range.range->first;
      plan.length = range.range->length;
      // The last position is inclusive: offset 800 and length 200 of 1000 bytes give "bytes
      // 800-999/1000". The length is at least 1 here, so the subtraction cannot wrap.
      plan.headers.emplace_back("Content-Range", "bytes " + std::to_string(plan.offset) + "-" +
                                                     std::to_string(plan.offset + plan.length - 1) +
                                                     "/" + std::to_string(size));
    }
  }
  // Counts the bytes of this answer, so for a partial one it is the length of the range and not of
  // the file.
  plan.headers.emplace_back("Content-Length", std::to_string(plan.length));
  return plan;
}

namespace {

// Replaces the first header of that name or adds a new one. Names are compared exactly, so they
// must be spelled as in plan_file_request() or a second header would appear.
void set_header(AssetPlan& plan, std::string_view name, std::string value) {
  for (auto& [k, v] : plan.headers) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  plan.headers.emplace_back(std::string(name), std::move(value));
}

// A file that shrank after it was planned gave `got` bytes of the range: the answer says so, or
// that nothing of the range is left, so the reader never waits for bytes that will not come.
void answer_what_was_read(AssetPlan& plan, std::uint64_t got) {
  struct stat st {};
  // The size is asked again because the planned one is out of date; if that fails, the end of what
  // was read is the best known figure.
  const std::uint64_t size =
      ::fstat(plan.fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : plan.offset + got;
  plan.size = size;
  plan.length = got;
  set_header(plan, "Content-Length", std::to_string(got));
  if (plan.status != 206) return;
  // A range without bytes has no last position to state, and offset + got - 1 would name a byte
  // before the start.
  if (got == 0) {
    plan.status = 416;
    set_header(plan, "Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  // If 800-999/1000 was planned and the file now ends at 900, `got` is 100 and the header becomes
  // "bytes 800-899/900".
  set_header(plan, "Content-Range",
             "bytes " + std::to_string(plan.offset) + "-" + std::to_string(plan.offset + got - 1) +
                 "/" + std::to_string(size));
}

}  // namespace

// Reads the whole planned range into memory, so the cost grows with plan.length. It does not look
// at send_body; that is left to the caller.
std::vector<std::uint8_t> read_planned_bytes(AssetPlan& plan) {
  std::vector<std::uint8_t> bytes(plan.length);
  std::uint64_t got = 0;
  while (got < bytes.size()) {
    // pread() takes its own offset, so the descriptor's position is neither used nor moved. It may
    // return less than asked for, hence the loop.
    const ssize_t n = ::pread(plan.fd.get(), bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(plan.offset + got));
    // A signal that interrupts the read is no failure, so it is tried again; end of file or
    // another error ends the loop with what there is.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  if (got < plan.length) answer_what_was_read(plan, got);
  // Cuts off the zero-filled tail that was never read, so the body matches the corrected
  // Content-Length.
  bytes.resize(got);
  return bytes;
}

}  // namespace lumaquill::shell
