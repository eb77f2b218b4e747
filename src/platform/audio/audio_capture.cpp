/*
 * Looks up sample formats in one table and carries audio chunks from a capture to a writer. One
 * mutex guards the queue, its byte total, its bound and its closed state, while the dropped count
 * is atomic so that it can be read without the lock.
 */
#include "platform/audio/audio_capture.h"

namespace lumaquill::platform {

const char* role_name(AudioRole role) { return role == AudioRole::System ? "system" : "mic"; }

namespace {

struct FormatFacts {
  SampleFormat format;
  const char* name;
  std::size_t bytes;
};
constexpr FormatFacts kFormats[] = {
    {SampleFormat::I8, "I8", 1},   {SampleFormat::I16, "I16", 2}, {SampleFormat::I32, "I32", 4},
    {SampleFormat::I64, "I64", 8}, {SampleFormat::U8, "U8", 1},   {SampleFormat::U16, "U16", 2},
    {SampleFormat::U32, "U32", 4}, {SampleFormat::U64, "U64", 8}, {SampleFormat::F32, "F32", 4},
    {SampleFormat::F64, "F64", 8},
};

const FormatFacts& facts(SampleFormat format) {
  for (const auto& f : kFormats) {
    if (f.format == format) return f;
  }
  // Index 8 is the F32 row, the answer for a value that is not in the table, so the row order
  // matters.
  return kFormats[8];
}

}  // namespace

const char* sample_format_name(SampleFormat format) { return facts(format).name; }

std::size_t sample_bytes(SampleFormat format) { return facts(format).bytes; }

std::optional<SampleFormat> parse_sample_format(std::string_view name) {
  for (const auto& f : kFormats) {
    if (name == f.name) return f.format;
  }
  return std::nullopt;
}

bool AudioChunkQueue::push(AudioChunk chunk) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    const std::size_t size = chunk.bytes.size();
    // The first test covers a bound lowered by set_capacity() below what is queued, where the
    // unsigned subtraction would wrap. With a bound of 100 and 80 queued, 20 bytes fit and 21 are
    // dropped.
    if (queued_bytes_ > capacity_ || size > capacity_ - queued_bytes_) {
      dropped_.fetch_add(size, std::memory_order_relaxed);
      return false;
    }
    queued_bytes_ += size;
    queued_.push_back(std::move(chunk));
  }
  ready_.notify_one();
  return true;
}

void AudioChunkQueue::set_capacity(std::size_t capacity_bytes) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity_bytes;
}

void AudioChunkQueue::close(std::optional<Clock::Instant> at) {
  {
    std::lock_guard lock(mutex_);
    // The first close decides the time; a later one leaves it alone.
    if (!closed_) closed_at_ = at;
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<Clock::Instant> AudioChunkQueue::closed_at() {
  std::lock_guard lock(mutex_);
  return closed_at_;
}

AudioChunkQueue::Wait AudioChunkQueue::pop(AudioChunk& into, std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return !queued_.empty() || closed_; });
  // The queue is tested before closed_, so chunks accepted before the close still come out.
  if (queued_.empty()) return closed_ ? Wait::Closed : Wait::TimedOut;
  into = std::move(queued_.front());
  queued_.pop_front();
  queued_bytes_ -= into.bytes.size();
  return Wait::Chunk;
}

}  // namespace lumaquill::platform
