/*
 * Passes chunks from a capture to a writer, with one mutex over the queue, its byte total and the
 * closed flag. A push that finds no room is refused at once, while a pop sleeps until a chunk, the
 * close or the timeout.
 */
#include "platform/audio/audio_capture.h"

namespace lumaquill::platform {

const char* role_name(AudioRole role) { return role == AudioRole::System ? "system" : "mic"; }

bool AudioChunkQueue::push(AudioChunk chunk) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (chunk.size() > capacity_ - queued_bytes_) {
      dropped_.fetch_add(chunk.size(), std::memory_order_relaxed);
      return false;
    }
    queued_bytes_ += chunk.size();
    queued_.push_back(std::move(chunk));
  }
  ready_.notify_one();
  return true;
}

void AudioChunkQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // A close concerns every waiting reader, whereas a chunk serves just one.
  ready_.notify_all();
}

AudioChunkQueue::Wait AudioChunkQueue::pop(AudioChunk& into, std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return !queued_.empty() || closed_; });
  if (queued_.empty()) return closed_ ? Wait::Closed : Wait::TimedOut;
  into = std::move(queued_.front());
  queued_.pop_front();
  queued_bytes_ -= into.size();
  return Wait::Chunk;
}

}  // namespace lumaquill::platform
