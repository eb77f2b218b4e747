#include "video/plain_mp4.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <string_view>

#include "base/logging.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "video/ffmpeg_lines.h"
#include "video/recording_files.h"

namespace lumaquill::video {
namespace {

namespace process = platform::process;
using namespace std::chrono_literals;

constexpr auto kCopyStallLimit = 10'000ms;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// Big-endian fields of the MP4 box headers.
std::uint64_t be(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

std::uint64_t be(std::string_view s, std::size_t at, int n) {
  return be(reinterpret_cast<const unsigned char*>(s.data()) + at, n);
}

struct Box {
  std::string_view type;
  std::string_view body;
};

// The whole boxes one after another in `s`; a box cut short ends the list.
std::vector<Box> boxes_in(std::string_view s) {
  std::vector<Box> out;
  std::size_t at = 0;
  while (at + 8 <= s.size()) {
    std::uint64_t size = be(s, at, 4);
    std::size_t header = 8;
    if (size == 1) {
      if (at + 16 > s.size()) break;
      size = be(s, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = s.size() - at;
    }
    if (size < header || size > s.size() - at) break;
    out.push_back({s.substr(at + 4, 4), s.substr(at + header, size - header)});
    at += size;
  }
  return out;
}

std::optional<std::string_view> child(std::string_view body, std::string_view type) {
  for (const auto& box : boxes_in(body)) {
    if (box.type == type) return box.body;
  }
  return std::nullopt;
}

// A top-level box as the file holds it.
struct TopBox {
  std::string type;
  std::uint64_t at = 0;      // where its header begins
  std::uint64_t size = 0;    // header included
  std::uint64_t header = 0;  // 8 or 16
};

// Calls `visit` for each whole top-level box in order until it returns false; a box cut short
// ends the walk, as what follows it is not whole.
template <class Visit>
void top_level_boxes(std::ifstream& in, Visit visit) {
  in.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t at = 0;
  while (at + 8 <= size) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    TopBox box{.type = std::string(reinterpret_cast<char*>(head) + 4, 4),
               .at = at,
               .size = be(head, 4),
               .header = 8};
    if (box.size == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      box.size = be(head + 8, 8);
      box.header = 16;
    } else if (box.size == 0) {
      box.size = size - at;
    }
    if (box.size < box.header || at + box.size > size) break;
    if (!visit(box)) break;
    at += box.size;
  }
}

std::optional<std::string> body_of(std::ifstream& in, const TopBox& box) {
  std::string body(box.size - box.header, '\0');
  in.seekg(static_cast<std::streamoff>(box.at + box.header));
  if (!in.read(body.data(), static_cast<std::streamsize>(body.size()))) return std::nullopt;
  return body;
}

// The movie header's body, read whole; none when the file has none.
std::optional<std::string> movie_header(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::optional<std::string> moov;
  top_level_boxes(in, [&](const TopBox& box) {
    if (box.type != "moov") return true;
    moov = body_of(in, box);
    return false;
  });
  return moov;
}

}  // namespace

bool mp4_has_frames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bool moov = false, fragmented = false, samples = false, fragment = false;
  bool moof_pending = false;
  top_level_boxes(in, [&](const TopBox& box) {
    if (box.type == "moov") {
      moov = true;
      const std::string body = body_of(in, box).value_or("");
      fragmented = body.find("mvex") != std::string::npos;
      // Any sample table with samples: "stsz", version and flags, sample size, sample count.
      for (auto pos = body.find("stsz"); pos != std::string::npos;
           pos = body.find("stsz", pos + 4)) {
        if (pos + 16 <= body.size() && be(body, pos + 12, 4) > 0) samples = true;
      }
    } else if (box.type == "moof") {
      moof_pending = true;
    } else if (box.type == "mdat") {
      if (moof_pending && box.size > box.header) fragment = true;
      moof_pending = false;
    }
    return true;
  });
  return moov && (fragmented ? fragment : samples);
}

std::optional<std::uint32_t> mp4_sound_rate(const std::filesystem::path& path) {
  const auto moov = movie_header(path);
  if (!moov) return std::nullopt;
  for (const auto& trak : boxes_in(*moov)) {
    if (trak.type != "trak") continue;
    const auto mdia = child(trak.body, "mdia");
    if (!mdia) continue;
    const auto hdlr = child(*mdia, "hdlr");  // version and flags, pre-defined, handler type
    if (!hdlr || hdlr->size() < 12 || hdlr->substr(8, 4) != "soun") continue;
    const auto mdhd = child(*mdia, "mdhd");  // the time scale after two times of 4 or 8 bytes
    if (!mdhd || mdhd->empty()) continue;
    const std::size_t at = (*mdhd)[0] == 1 ? 20 : 12;
    if (mdhd->size() < at + 4) continue;
    if (const auto rate = static_cast<std::uint32_t>(be(*mdhd, at, 4)); rate > 0) return rate;
  }
  return std::nullopt;
}

std::vector<std::string> plain_copy_arguments(const std::filesystem::path& mp4,
                                              const std::filesystem::path& plain,
                                              std::optional<std::uint32_t> sound_rate) {
  std::vector<std::string> out = {"-hide_banner", "-nostdin", "-loglevel",
                                  "level+error",  "-nostats", "-progress",
                                  "pipe:1",       "-i",       platform::ffmpeg_file_argument(mp4)};
  if (sound_rate) {
    // The sound read a second time, its first sample stamped before the picture's start: the
    // copy's edit list then begins the sound after the priming, as a direct encode would.
    const std::uint64_t us =
        (std::uint64_t{kAacPrimingSamples} * 1'000'000 + *sound_rate / 2) / *sound_rate;
    out.insert(out.end(), {"-itsoffset", "-" + std::to_string(us) + "us", "-i",
                           platform::ffmpeg_file_argument(mp4), "-map", "0:v", "-map", "1:a"});
  } else {
    out.insert(out.end(), {"-map", "0"});
  }
  out.insert(out.end(), {"-c", "copy", "-f", "mp4", "-y", platform::ffmpeg_file_argument(plain)});
  return out;
}

std::filesystem::path plain_part_path(std::filesystem::path mp4) {
  mp4 += ".plain.part";
  return mp4;
}

Result<void> take_plain_part(const std::filesystem::path& mp4) {
  const auto plain = plain_part_path(mp4);
  if (!mp4_has_frames(plain)) return Error{std::string("FFmpeg's plain MP4 holds no frames")};
  std::error_code ec;
  std::filesystem::rename(plain, mp4, ec);
  if (ec) return Error{"the plain MP4 could not take its place: " + ec.message()};
  return Ok{};
}

Result<void> make_plain_mp4(const std::filesystem::path& mp4, const platform::ProgramLookup& ffmpeg,
                            const std::function<void()>& progress) {
  auto command = ffmpeg ? ffmpeg() : Result<process::Command>(Error{"no lookup"});
  if (!command) return Error{"FFmpeg not found: " + command.error()};
  const auto started = std::chrono::steady_clock::now();
  const auto plain = plain_part_path(mp4);
  for (auto& a : plain_copy_arguments(mp4, plain, mp4_sound_rate(mp4))) {
    command->arg(std::move(a));
  }
  auto spawned = process::spawn(*std::move(command));
  std::optional<process::Terminated> status;
  std::string error;
  if (spawned) {
    // FFmpeg reports its progress twice a second: one silent for the stall limit is ended.
    for (;;) {
      auto event = spawned->events->next(kCopyStallLimit);
      if (!event) {
        if (spawned->events->closed()) break;
        spawned->child->kill(SIGKILL);
        error = "FFmpeg wrote nothing for " + std::to_string(kCopyStallLimit.count()) + " ms";
        continue;
      }
      if (progress) progress();  // a long copy is progress too, for a stop that waits on it
      if (auto* t = std::get_if<process::Terminated>(&*event)) status = *t;
      if (auto* e = std::get_if<process::ErrorOutputLine>(&*event); e && error.empty()) {
        error = untagged(without_terminator(e->bytes));
      }
    }
  } else {
    error = spawned.error();
  }
  std::error_code ec;
  if (status && status->code == 0 && mp4_has_frames(plain)) {
    std::filesystem::rename(plain, mp4, ec);
    if (!ec) {
      log()->info("[capture] {} indexed for editing in {} ms", mp4.filename().string(),
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count());
      return Ok{};
    }
    error = ec.message();
  }
  std::filesystem::remove(plain, ec);
  return Error{error.empty() ? (status ? process::describe(*status) : "no exit status") : error};
}

std::vector<std::filesystem::path> remove_left_plain_parts(const std::filesystem::path& folder) {
  constexpr std::string_view kSuffix = ".plain.part";
  std::vector<std::filesystem::path> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(kSuffix)) continue;
    const std::string_view made = std::string_view(name).substr(0, name.size() - kSuffix.size());
    if (!recording_stamp_of(made, RecordingFileKind::Video) &&
        !recording_stamp_of(made, RecordingFileKind::Webcam)) {
      continue;
    }
    std::error_code status_error;
    if (it->symlink_status(status_error).type() != std::filesystem::file_type::regular) continue;
    std::error_code remove_error;
    if (std::filesystem::remove(it->path(), remove_error)) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace lumaquill::video
