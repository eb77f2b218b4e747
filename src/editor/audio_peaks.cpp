/*
 * Turns a sound file into a table of peaks scaled to its loudest one. make_audio_peaks looks at
 * the first twelve bytes: a RIFF/WAVE file goes straight to wav_stream_peaks, while anything else
 * goes to decoded_peaks, where FFmpeg writes a WAV into a pipe and a second thread feeds it to the
 * same wav_stream_peaks. There wav_layout finds the samples, first_channel converts each run of
 * whole frames, and PeakTable keeps one running peak per bucket until finish scales them.
 */
#include "editor/audio_peaks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/unique_fd.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "platform/ffmpeg/ffmpeg_job.h"

namespace lumaquill::editor {
namespace {

// At least this much is gathered before the header is parsed, unless the stream ends sooner. It
// must stay below kPieceBytes, the size of the buffer it is gathered in.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;
// The least divisor finish uses: a silent sound gives zeros instead of 0/0, and a peak of
// 0.0000005 becomes 0.5, not 1.
constexpr float kFloor = 0.000001F;
// Decoding an hour of music takes FFmpeg seconds; this is a run that will not end.
constexpr std::chrono::minutes kDecodeLimit{30};

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kIeeeFloat = 3;
constexpr std::uint16_t kExtensible = 0xfffe;

// Little-endian, as WAV stores its numbers. Neither this nor the two helpers below check bounds;
// the caller has to.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
bool tag_is(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

// The first channel of whole frames, as floats of full scale 1.
void first_channel(const WavLayout& f, const std::uint8_t* bytes, std::size_t frames, float* out) {
  // Bytes from one frame to the next; the first channel is at the start of each. Samples are
  // copied out with memcpy because a frame may begin at any address.
  const std::size_t step = f.channels * (f.bits / 8);
  if (f.is_float) {
    for (std::size_t i = 0; i < frames; ++i) std::memcpy(&out[i], bytes + i * step, 4);
    return;
  }
  switch (f.bits) {
    case 8:
      // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1 and 255 becomes about
      // 0.992.
      for (std::size_t i = 0; i < frames; ++i) out[i] = (bytes[i * step] - 128) / 128.0F;
      return;
    case 16:
      for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, bytes + i * step, 2);
        out[i] = v / 32768.0F;
      }
      return;
    case 24:
      for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* p = bytes + i * step;
        // The three bytes go into the top of the word, so that shifting back down by 8 carries the
        // sign along: 00 00 80 becomes 0x80000000, then -8388608, then -1.
        const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                         static_cast<std::uint32_t>(p[1]) << 16 |
                                                         static_cast<std::uint32_t>(p[2]) << 24) >>
                               8;
        out[i] = static_cast<float>(v / 8388608.0);
      }
      return;
    default:
      for (std::size_t i = 0; i < frames; ++i) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes + i * step, 4);
        out[i] = static_cast<float>(v / 2147483648.0);
      }
      return;
  }
}

std::string system_text(int error) { return std::system_category().message(error); }

// Reads from `fd` at its own position, as a pipe is read.
ByteReader stream_reader(int fd) {
  return [fd](std::span<std::uint8_t> into) -> Result<std::size_t> {
    for (;;) {
      const ssize_t n = ::read(fd, into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Error{system_text(errno)};
    }
  };
}

Result<AudioPeaks> decoded_peaks(const platform::ProgramLookup& ffmpeg, const std::string& path) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return Error{"Failed to decode " + path + ": " + system_text(errno)};
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // Fewer turns between FFmpeg and the reader; a refusal leaves the default.
  ::fcntl(write_end.get(), F_SETPIPE_SZ, 1 << 20);
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};

  // The samples are read as FFmpeg writes them; the reader drains the pipe to its end whatever
  // it made of them, so FFmpeg never waits on a full pipe.
  Result<AudioPeaks> table = Error{"no samples"};
  // Started before FFmpeg, so the pipe has a reader from the first byte. `table` belongs to this
  // thread until the join below.
  std::jthread reader([&] {
    const auto read = stream_reader(read_end.get());
    table = wav_stream_peaks(read, std::nullopt);
    std::uint8_t rest[65536];
    while (true) {
      auto n = read(rest);
      if (!n || *n == 0) break;
    }
  });
  auto ran = platform::run_ffmpeg_job(
      std::move(*command),
      {.args = {"-y", "-i", platform::ffmpeg_file_argument(path), "-map", "0:a:0", "-vn", "-sn",
                "-dn", "-af", "pan=mono|c0=c0", "-c:a", "pcm_f32le", "-map_metadata", "-1",
                "-fflags", "+bitexact", "-f", "wav",
                platform::ffmpeg_file_argument(platform::held_file_path(write_end.get()))},
       .total = kDecodeLimit});
  // The pipe ends only when its last write end is closed; with this one open the reader would wait
  // forever and the join would never return.
  write_end.reset();
  reader.join();
  if (!ran) return Error{"Failed to spawn ffmpeg: " + ran.error()};
  if (!ran->succeeded()) {
    if (ran->error_output.find("matches no streams") != std::string::npos) {
      return Error{"No audio stream in " + path};
    }
    return Error{"Failed to decode " + path + ": " + ran->failure()};
  }
  // May still be an error, such as a sound that is too long: the reader drained the pipe all the
  // same, so FFmpeg itself succeeded.
  return table;
}

}  // namespace

// A rate of 0 becomes 1 because finish divides by it. boundary(1) reads rate_, which therefore has
// to stay declared before bucket_end_.
PeakTable::PeakTable(std::uint32_t rate) : rate_(rate == 0 ? 1 : rate), bucket_end_(boundary(1)) {}

// The first sample past the buckets before `bucket`. Computed from zero each time, so rounding
// never adds up: at 44100 Hz the boundaries are 220, 441, 661, for buckets of 220, 221 and 220
// samples.
std::uint64_t PeakTable::boundary(std::uint64_t bucket) const {
  return bucket * rate_ / kPeaksPerSecond;
}

void PeakTable::push(std::span<const float> samples) {
  // Takes up the bucket the last call left unfinished, so the table does not depend on how the
  // samples were split between calls.
  float peak = bucket_ < table_.size() ? table_[bucket_] : 0.0F;
  for (const float s : samples) {
    if (sample_ >= bucket_end_) {
      if (table_.size() <= bucket_) table_.resize(bucket_ + 1);
      // Below 200 Hz some buckets get no sample and stay 0: at 100 Hz sample 0 lands in bucket 1
      // and sample 1 in bucket 3.
      table_[bucket_] = peak;
      // A bucket holds at least one sample at any rate above 200 Hz.
      do bucket_end_ = boundary(++bucket_ + 1);
      while (sample_ >= bucket_end_);
      peak = 0;
    }
    const float v = std::fabs(s);
    if (v > peak) peak = v;
    ++sample_;
  }
  if (table_.size() <= bucket_) table_.resize(bucket_ + 1);
  table_[bucket_] = peak;
}

bool PeakTable::too_long() const { return sample_ > kMaxPeakSeconds * rate_; }

AudioPeaks PeakTable::finish() && {
  // Rounded up, so a begun bucket counts: 221 samples at 44100 Hz make 2. No samples at all still
  // give one value, 0.
  const std::uint64_t buckets = (sample_ * kPeaksPerSecond + rate_ - 1) / rate_;
  table_.resize(std::max<std::uint64_t>(1, buckets));
  float max = kFloor;
  for (const float v : table_) max = std::max(max, v);
  for (float& v : table_) v /= max;
  return {std::move(table_), static_cast<double>(sample_) / rate_};
}

std::optional<Result<WavLayout>> wav_layout(std::span<const std::uint8_t> head) {
  if (head.size() < 12 || !tag_is(head, 0, "RIFF") || !tag_is(head, 8, "WAVE")) {
    return std::nullopt;
  }
  std::size_t at = 12;
  std::optional<WavLayout> fmt;
  // Walks the chunks, each a four-byte tag and a four-byte size before its body, until the data
  // chunk or the end of `head`.
  while (at + 8 <= head.size()) {
    const std::uint32_t size = u32(head, at + 4);
    const std::size_t body = at + 8;
    if (tag_is(head, at, "fmt ")) {
      if (body + 16 > head.size()) break;
      std::uint16_t tag = u16(head, body);
      // The extensible form keeps the real format in the first two bytes of its subformat, 24
      // bytes into the chunk.
      if (tag == kExtensible && body + 26 <= head.size()) tag = u16(head, body + 24);
      if (tag != kPcm && tag != kIeeeFloat) {
        return Result<WavLayout>(Error{"WAV format " + std::to_string(tag)});
      }
      fmt = WavLayout{.channels = u16(head, body + 2),
                      .rate = u32(head, body + 4),
                      .bits = u16(head, body + 14),
                      .is_float = tag == kIeeeFloat};
    } else if (tag_is(head, at, "data")) {
      if (!fmt) return Result<WavLayout>(Error{"WAV data before its format"});
      const bool supported = fmt->channels > 0 && fmt->rate > 0 &&
                             (fmt->is_float ? fmt->bits == 32
                                            : (fmt->bits == 8 || fmt->bits == 16 ||
                                               fmt->bits == 24 || fmt->bits == 32));
      if (!supported) {
        return Result<WavLayout>(Error{"WAV of " + std::to_string(fmt->bits) + "-bit samples"});
      }
      fmt->data_offset = body;
      if (size != 0 && size != 0xffffffffU) fmt->data_bytes = size;
      return Result<WavLayout>(*fmt);
    }
    // Chunks are padded to an even length: a body of 5 bytes is followed by one more to skip.
    at = body + size + (size % 2);
  }
  return Result<WavLayout>(Error{"WAV header without a data chunk"});
}

Result<AudioPeaks> wav_stream_peaks(const ByteReader& read, std::optional<std::uint64_t> size) {
  // A buffer of whole pieces; a frame cut at a piece's end waits at its front for the rest.
  std::vector<std::uint8_t> buffer(kPieceBytes);
  std::size_t have = 0;
  const auto fill = [&]() -> Result<std::size_t> {
    auto n = read(std::span(buffer).subspan(have));
    if (n) have += *n;
    return n;
  };
  // A pipe may hand over a few bytes at a time, so one read need not hold the header.
  while (have < kHeadBytes) {
    auto n = fill();
    if (!n) return Error{std::move(n).error()};
    if (*n == 0) break;
  }
  auto layout = wav_layout(std::span(buffer).first(have));
  if (!layout) return Error{"not a WAV file"};
  if (!*layout) return Error{std::move(*layout).error()};
  const WavLayout f = **layout;
  // The data's end, as far as anything says where it is.
  std::optional<std::uint64_t> end;
  if (f.data_bytes) end = f.data_offset + *f.data_bytes;
  // The smaller claim wins: 1000 bytes of data at offset 44 in a file of 500 end at 500. With
  // neither known, the stream's end decides.
  if (size) end = std::min(end.value_or(*size), *size);

  const std::size_t step = f.channels * (f.bits / 8);
  PeakTable table(f.rate);
  std::vector<float> channel(kPieceBytes / step + 1);
  std::uint64_t at = f.data_offset;  // the stream position of buffer[start]
  std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(f.data_offset, have));
  if (f.data_offset > have) return Error{"WAV header without a data chunk"};
  for (;;) {
    std::uint64_t usable = have - start;
    // The comparison keeps the unsigned subtraction from wrapping when the data already ends
    // before `at`.
    if (end) usable = std::min<std::uint64_t>(usable, *end > at ? *end - at : 0);
    const std::size_t frames = static_cast<std::size_t>(usable / step);
    first_channel(f, buffer.data() + start, frames, channel.data());
    table.push(std::span(channel).first(frames));
    if (table.too_long()) return Error{"the sound is longer than 8 hours"};
    start += frames * step;
    at += frames * step;
    // Stops when no whole frame is left before the end, so chunks that follow the data are not
    // taken for sound.
    if (end && at + step > *end) break;
    // What is left of a frame moves to the front; the rest of the buffer is read again.
    std::memmove(buffer.data(), buffer.data() + start, have - start);
    have -= start;
    start = 0;
    auto n = fill();
    if (!n) return Error{std::move(n).error()};
    if (*n == 0) break;
  }
  return std::move(table).finish();
}

Result<AudioPeaks> make_audio_peaks(const platform::ProgramLookup& ffmpeg,
                                    const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return Error{"Cannot read " + path + ": " + system_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{"Cannot read " + path + ": " + system_text(errno)};
  std::uint8_t magic[12] = {};
  // pread leaves the descriptor's position at 0, where the stream reader must begin.
  const ssize_t got = ::pread(fd.get(), magic, sizeof magic, 0);
  const bool wav = got == static_cast<ssize_t>(sizeof magic) &&
                   std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0;
  // A file too short for the twelve bytes also goes to FFmpeg. One that passes is never handed
  // over later: a WAV format not read here is an error.
  if (!wav) return decoded_peaks(ffmpeg, path);
  auto peaks = wav_stream_peaks(stream_reader(fd.get()), static_cast<std::uint64_t>(st.st_size));
  if (!peaks) return Error{"Cannot read " + path + ": " + peaks.error()};
  return peaks;
}

}  // namespace lumaquill::editor
