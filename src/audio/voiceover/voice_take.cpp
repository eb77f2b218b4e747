/*
 * Records a take by moving sound across two threads. The stream's callback hands each buffer to
 * TakeInput, which turns it into float bytes and pushes it to a bounded queue; the take's own
 * thread pops the chunks and writes them to the spool file. start() opens the spool and the
 * stream, then joins the two through the queue. finish() and the destructor both go through end(),
 * so the spool and its byte count are handed over only after the writing thread is joined.
 */
#include "audio/voiceover/voice_take.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

#include "audio/audio_samples.h"
#include "audio/voiceover/spool_file.h"
#include "base/logging.h"

namespace lumaquill::audio::voiceover {

using platform::AudioChunk;
using platform::AudioChunkQueue;
using platform::SampleFormat;

namespace {

auto log() { return lumaquill::logger("lumaquill_lib::audio"); }

// The queue holds about two seconds, so a disk that stalls that long costs no sound.
constexpr std::uint64_t kQueueSeconds = 2;
constexpr std::uint64_t kMinQueueBytes = 64 * 1024;
// Buffers that come before the stream's format is known are normally a few milliseconds' worth.
constexpr std::size_t kEarlyBytes = 1024 * 1024;

// At 48000 Hz stereo this gives 2 * 48000 * 2 * 4 = 768000 bytes. At 8000 Hz mono the product is
// 64000, so the floor of 65536 applies, as it does for a rate of 0. The 64-bit constant keeps the
// product from wrapping at 32 bits.
std::size_t queue_capacity(const platform::AudioFormat& format) {
  const std::uint64_t bytes =
      kQueueSeconds * format.rate * std::max<std::uint16_t>(format.channels, 1) * sizeof(float);
  return std::max(bytes, kMinQueueBytes);
}

}  // namespace

// Buffers on their way from the stream's thread to the queue, as float bytes. A stream may
// deliver before start() has told its format, and so before the queue can be sized: those
// first buffers wait here.
class TakeInput {
 public:
  void on_buffer(SampleFormat format, std::span<const std::uint8_t> bytes) {
    if (!is_convertible(format)) return;  // refused once the start has returned
    // A take is one stretch of sound written as it comes: its times are not needed.
    AudioChunk chunk{format == SampleFormat::F32
                         ? std::vector<std::uint8_t>(bytes.begin(), bytes.end())
                         : float_bytes(to_float_samples(format, bytes))};
    // The conversion above runs unlocked; the lock covers the choice of destination together with
    // the push, so a new buffer cannot overtake the early ones while attach() moves them.
    std::lock_guard lock(mutex_);
    if (queue_) {
      queue_->push(std::move(chunk));
    } else if (chunk.bytes.size() > kEarlyBytes - early_bytes_) {
      // early_bytes_ never exceeds kEarlyBytes, so the subtraction in the test cannot wrap. A
      // buffer that does not fit is dropped whole and counted, and a smaller one after it may
      // still be kept.
      early_dropped_ += chunk.bytes.size();
    } else {
      early_bytes_ += chunk.bytes.size();
      early_.push_back(std::move(chunk));
    }
  }

  void attach(std::shared_ptr<AudioChunkQueue> queue) {
    std::lock_guard lock(mutex_);
    // The waiting buffers go in before queue_ is set, which keeps the sound in the order it was
    // captured.
    for (auto& chunk : early_) queue->push(std::move(chunk));
    early_.clear();
    queue_ = std::move(queue);
  }

  std::uint64_t dropped_bytes() {
    std::lock_guard lock(mutex_);
    return early_dropped_ + (queue_ ? queue_->dropped_bytes() : 0);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<AudioChunkQueue> queue_;
  std::vector<AudioChunk> early_;
  std::size_t early_bytes_ = 0;
  std::uint64_t early_dropped_ = 0;
};

Result<std::unique_ptr<VoiceTake>> VoiceTake::start(platform::AudioCaptures& captures,
                                                    const std::optional<std::string>& device,
                                                    const TakeSettings& settings) {
  Console* console = settings.console;
  auto failed = [console](std::string text) -> Error {
    console->err("Failed to build voice-over stream: " + text + "\n");
    return Error{std::move(text)};
  };
  // The spool comes first, so a folder problem ends the start before the microphone is opened.
  auto spool = open_spool_file(settings.spool_folders);
  if (!spool) return failed("no room for the voice-over's samples: " + spool.error());
  auto input = std::make_shared<TakeInput>();
  // The callback shares ownership of the input, so buffers that arrive before the VoiceTake exists
  // still have somewhere to go. The console is captured as a plain pointer and must outlive the
  // stream.
  auto started = captures.start(
      {.role = platform::AudioRole::Mic,
       .device = device,
       .on_buffer = [input](SampleFormat format, std::span<const std::uint8_t> bytes,
                            platform::SourceTime) { input->on_buffer(format, bytes); },
       .on_failure =
           [console](const std::string& error) {
             console->err("Voice-over stream error: " + error + "\n");
           }});
  if (!started) return failed(std::move(started).error());
  std::shared_ptr<platform::AudioCapture> stream = *std::move(started);
  const platform::AudioFormat format = stream->format();
  // on_buffer() has ignored such buffers without a word; only here, with the format known, can the
  // caller be told.
  if (!is_convertible(format.sample)) {
    stream->stop();
    return failed(std::string("unsupported sample format ") +
                  platform::sample_format_name(format.sample));
  }
  log()->info("[audio] voice-over capture: device='{}', format={}, {} Hz, {} ch",
              stream->device_name(), platform::sample_format_name(format.sample), format.rate,
              format.channels);
  auto queue = std::make_shared<AudioChunkQueue>(queue_capacity(format));
  input->attach(queue);
  return std::unique_ptr<VoiceTake>(
      new VoiceTake(std::move(stream), std::move(input), std::move(queue), *std::move(spool),
                    whole_frames_limit(settings.data_limit, format.channels)));
}

VoiceTake::VoiceTake(std::shared_ptr<platform::AudioCapture> stream,
                     std::shared_ptr<TakeInput> input, std::shared_ptr<AudioChunkQueue> queue,
                     UniqueFd spool, std::uint64_t data_limit)
    : stream_(std::move(stream)),
      format_(stream_->format()),
      input_(std::move(input)),
      queue_(std::move(queue)),
      data_limit_(data_limit),
      spool_(std::move(spool)),
      thread_([this] { spool_chunks(); }) {}

VoiceTake::~VoiceTake() { end(); }

// Runs its steps once: after finish() the destructor calls it again and ended_ turns that call
// away. The queue must be closed before the join, because spool_chunks() returns only when it sees
// Closed.
void VoiceTake::end() {
  if (ended_) return;
  ended_ = true;
  stream_->stop();  // no buffer after this: the queue holds the last one
  queue_->close();
  thread_.join();
  if (const auto dropped = input_->dropped_bytes(); dropped > 0) {
    log()->warn("[audio] voice-over sample queue full: {} bytes dropped", dropped);
  }
}

// With the thread joined, kept_ can be read without a lock. For two channels a frame is 8 bytes,
// so 1003 kept bytes are reported as 1000 and the last 3 stay in the spool beyond the count.
TakeSamples VoiceTake::finish() {
  end();
  // A buffer cut short by a failed write may leave part of a frame.
  const std::uint64_t bytes = whole_frames_limit(kept_, format_.channels);
  log()->info("[audio] voice-over take ended: {} bytes of samples", bytes);
  return {format_.rate, format_.channels, bytes, std::move(spool_)};
}

void VoiceTake::spool_chunks() {
  pthread_setname_np(pthread_self(), "vo-spool");
  AudioChunk chunk;
  bool keeping = true;
  for (;;) {
    const auto got = queue_->pop(chunk, std::chrono::seconds(1));
    if (got == AudioChunkQueue::Wait::Closed) return;
    // A timeout just waits again. Once keeping is false, chunks are still popped and thrown away,
    // so the queue keeps draining until it is closed.
    if (got != AudioChunkQueue::Wait::Chunk || !keeping) continue;
    std::size_t size = chunk.bytes.size();
    // kept_ never passes data_limit_, so the difference cannot wrap. With a limit of 1000 and 960
    // kept, a chunk of 100 bytes is cut to 40.
    if (size > data_limit_ - kept_) {
      size = static_cast<std::size_t>(data_limit_ - kept_);
      keeping = false;
      log()->warn(
          "[audio] voice-over take reached the WAV limit of {} bytes: later sound is not "
          "kept",
          data_limit_);
    }
    const auto* data = chunk.bytes.data();
    std::size_t left = size;
    while (left > 0) {
      // A write may take fewer bytes than asked, so kept_ grows by what was really written and
      // stays right if a later write fails. A result of 0 counts as a full disk, as retrying it
      // could loop forever.
      const ssize_t n = ::write(spool_.get(), data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        keeping = false;
        log()->error("[audio] voice-over samples cannot be kept: {}; later sound is not kept",
                     std::generic_category().message(n < 0 ? errno : ENOSPC));
        break;
      }
      kept_ += static_cast<std::uint64_t>(n);
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

}  // namespace lumaquill::audio::voiceover
