#include "video/recorder/timed_frames.h"

#include <string_view>

namespace lumaquill::video::recorder {
namespace {

// Times are counted in microseconds: within a microsecond of every tick at any rate, and FFmpeg
// puts each frame in the slot nearest its time.
constexpr std::uint64_t kTimeScaleNs = 1000;

// Every size is written in eight bytes: the same framing whatever the value.
void size_of(std::string& out, std::uint64_t size) {
  out += '\x01';
  for (int shift = 48; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
}

// An element: its id (with its length marker, as written in the format's tables), its size and
// its body.
std::string element(std::string_view id, std::string_view body) {
  std::string out(id);
  size_of(out, body.size());
  out += body;
  return out;
}

std::string uint_element(std::string_view id, std::uint64_t value) {
  std::string body;
  for (int shift = 56; shift >= 0; shift -= 8) body += static_cast<char>((value >> shift) & 0xff);
  return element(id, body);
}

std::uint64_t tick_time(std::uint64_t tick, std::uint64_t fps) {
  const std::uint64_t per_second = 1'000'000'000 / kTimeScaleNs;
  return (tick * per_second + fps / 2) / fps;
}

}  // namespace

std::string timed_stream_header(std::uint32_t width, std::uint32_t height, std::uint64_t fps) {
  using namespace std::literals;
  const std::string ebml = element(
      "\x1a\x45\xdf\xa3"sv, uint_element("\x42\x86"sv, 1) + uint_element("\x42\xf7"sv, 1) +
                                uint_element("\x42\xf2"sv, 4) + uint_element("\x42\xf3"sv, 8) +
                                element("\x42\x82"sv, "matroska") + uint_element("\x42\x87"sv, 4) +
                                uint_element("\x42\x85"sv, 2));
  // A segment of unknown size: the stream ends when the pipe does.
  const std::string segment = "\x18\x53\x80\x67\x01\xff\xff\xff\xff\xff\xff\xff"s;
  const std::string info =
      element("\x15\x49\xa9\x66"sv, uint_element("\x2a\xd7\xb1"sv, kTimeScaleNs) +
                                        element("\x4d\x80"sv, "Lumaquill") +
                                        element("\x57\x41"sv, "Lumaquill"));
  const std::string video =
      element("\xe0"sv, uint_element("\xb0"sv, width) + uint_element("\xba"sv, height) +
                            element("\x2e\xb5\x24"sv, "I420"));
  // The default duration is one frame: the last frame lasts one slot.
  const std::string track = element(
      "\xae"sv, uint_element("\xd7"sv, 1) + uint_element("\x73\xc5"sv, 1) +
                    uint_element("\x83"sv, 1) + uint_element("\x9c"sv, 0) +
                    element("\x86"sv, "V_UNCOMPRESSED") +
                    uint_element("\x23\xe3\x83"sv, (1'000'000'000 + fps / 2) / fps) + video);
  return ebml + segment + info + element("\x16\x54\xae\x6b"sv, track);
}

std::string timed_frame_head(std::uint64_t tick, std::uint64_t fps, std::size_t frame_bytes) {
  using namespace std::literals;
  // A cluster per frame, holding its time and one key-frame block of track 1 at that time.
  const std::string time = uint_element("\xe7"sv, tick_time(tick, fps));
  std::string block_head = "\xa3"s;
  size_of(block_head, 4 + frame_bytes);
  block_head += "\x81\x00\x00\x80"sv;
  std::string out = "\x1f\x43\xb6\x75"s;
  size_of(out, time.size() + block_head.size() + frame_bytes);
  return out + time + block_head;
}

}  // namespace lumaquill::video::recorder
