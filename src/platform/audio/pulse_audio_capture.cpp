/*
 * Records system sound or a microphone through PulseAudio as 32-bit float samples. Each stream
 * owns a threaded main loop, a context and a record stream; open() connects, looks up the source
 * and waits until the stream is ready, all under one deadline. Callbacks run on the loop's thread
 * with its lock held, and their signals wake the waits in open(). Once running_ is set, sound goes
 * to on_buffer and a loss to on_failure. stop() takes everything down, also after an open() that
 * failed halfway.
 */
#include "platform/audio/pulse_audio_capture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace lumaquill::platform {
namespace {

constexpr const char* kTimedOut = "timed out waiting for the sound server";
// Buffers of about 10 ms: the level meter and the writers see the sound soon after it is heard.
constexpr pa_usec_t kFragment = 10'000;

// A copy of what is needed from pa_source_info, whose strings last only as long as the callback
// that receives it.
struct SourceFacts {
  std::string name;
  pa_sample_spec spec{};
  pa_channel_map map{};
  bool monitor = false;
};

// PulseAudio holds plain pointers to this object as callback data, so the stream must be stopped
// before its members go; the destructor sees to that.
class PulseStream final : public AudioCapture {
 public:
  explicit PulseStream(AudioStreamRequest request) : request_(std::move(request)) {}
  ~PulseStream() override { stop(); }

  // Nothing when the stream runs, else why it does not.
  std::optional<std::string> open(std::chrono::milliseconds timeout) {
    // An early return below leaves the handles made so far in place, and stop() releases those
    // that are set.
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return "could not create the PulseAudio main loop";
    pa_threaded_mainloop_set_name(loop_,
                                  request_.role == AudioRole::System ? "audio-sys" : "audio-mic");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lumaquill");
    if (!context_) return "could not create the PulseAudio context";
    pa_context_set_state_callback(context_, &PulseStream::on_context_state, this);
    // No autospawn: recording must not start a sound server as a side effect.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return context_error();
    }
    // Until here the loop has no thread, so the context could be used without the lock. Taking it
    // before the start keeps callbacks out until open_locked() waits.
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return "could not start the PulseAudio main loop";
    }
    auto result = open_locked(timeout);
    pa_threaded_mainloop_unlock(loop_);
    return result;
  }

  AudioFormat format() const override {
    // The rate and channel count are the source's own, but the samples are floats because
    // connect_stream() asks for them, whatever the source stores.
    return {source_.spec.rate, source_.spec.channels, SampleFormat::F32};
  }

  std::string device_name() const override {
    return source_.name.empty() ? "Unknown" : source_.name;
  }

  void stop() override {
    // A second caller waits here, then finds loop_ null and returns.
    std::lock_guard once(stop_mutex_);
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    // Cleared, and the callbacks removed, before disconnecting, so that a wanted stop is not
    // reported as a failure.
    running_ = false;
    // Still set after a failed open(); it belongs to the loop and has to go before the loop does.
    if (deadline_) {
      pa_threaded_mainloop_get_api(loop_)->time_free(deadline_);
      deadline_ = nullptr;
    }
    if (stream_) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    // The loop's thread needs this lock to finish, and pa_threaded_mainloop_stop() joins that
    // thread, so stopping with the lock held would hang.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

 private:
  std::optional<std::string> open_locked(std::chrono::milliseconds timeout) {
    // One timer bounds the connection, the lookups and the stream's start together, not each by
    // itself. PulseAudio counts in microseconds: 2000 ms become 2,000,000.
    deadline_ = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000,
        &PulseStream::on_deadline, this);
    if (!wait_for([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
      return wait_error();
    }
    if (auto error = find_source()) return error;
    if (auto error = connect_stream()) return error;
    if (!wait_for([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; })) {
      return wait_error();
    }
    // The start is done: from here on a dying stream is reported rather than returned.
    running_ = true;
    // Freed while the lock is still held, so it cannot go off once the stream runs.
    pa_threaded_mainloop_get_api(loop_)->time_free(deadline_);
    deadline_ = nullptr;
    return std::nullopt;
  }

  // System sound is the monitor source of the default sink; a microphone is the named source or
  // the default one. The callbacks write into locals of this function, which works because run()
  // returns only after its operation has finished or been cancelled.
  std::optional<std::string> find_source() {
    std::string default_sink, default_source;
    struct ServerOut {
      std::string* sink;
      std::string* source;
      pa_threaded_mainloop* loop;
    } server{&default_sink, &default_source, loop_};
    auto on_server = [](pa_context*, const pa_server_info* info, void* data) {
      auto& out = *static_cast<ServerOut*>(data);
      // A missing name leaves the string empty, which is read below as having no default.
      if (info && info->default_sink_name) *out.sink = info->default_sink_name;
      if (info && info->default_source_name) *out.source = info->default_source_name;
      pa_threaded_mainloop_signal(out.loop, 0);
    };
    if (auto error = run(pa_context_get_server_info(context_, on_server, &server))) return error;

    if (request_.role == AudioRole::System) {
      std::string monitor;
      if (!default_sink.empty()) {
        struct SinkOut {
          std::string* monitor;
          pa_threaded_mainloop* loop;
        } sink{&monitor, loop_};
        auto on_sink = [](pa_context*, const pa_sink_info* info, int, void* data) {
          auto& out = *static_cast<SinkOut*>(data);
          // A list callback comes once more at the end with a null info, which must not wipe the
          // name already found.
          if (info && info->monitor_source_name) *out.monitor = info->monitor_source_name;
          pa_threaded_mainloop_signal(out.loop, 0);
        };
        if (auto error = run(
                pa_context_get_sink_info_by_name(context_, default_sink.c_str(), on_sink, &sink))) {
          return error;
        }
      }
      // Covers both a server without a default sink and a sink that gave no monitor name.
      if (monitor.empty()) return "No default output device found";
      return lookup_source(monitor, "No default output device found", /*monitor_allowed=*/true);
    }
    if (!request_.device) {
      if (default_source.empty()) return "No default input device found";
      // With monitors disallowed, a default source that is itself a monitor counts as having no
      // microphone.
      return lookup_source(default_source, "No default input device found", false);
    }
    const std::string missing = "Input device '" + *request_.device + "' not found";
    // Answered without asking the server, so an empty name gets the same text as an unknown one.
    if (request_.device->empty()) return missing;
    return lookup_source(*request_.device, missing, false);
  }

  // Reads the source `name` into source_; `missing` when there is none (or it is a monitor
  // where a microphone is wanted).
  std::optional<std::string> lookup_source(const std::string& name, const std::string& missing,
                                           bool monitor_allowed) {
    struct Out {
      std::optional<SourceFacts> found;
      std::optional<std::string> error;
      pa_threaded_mainloop* loop;
    } out{std::nullopt, std::nullopt, loop_};
    // Called with the source and eol 0, then with a null info and a positive eol; a negative eol
    // means the lookup failed.
    auto on_source = [](pa_context* c, const pa_source_info* info, int eol, void* data) {
      auto& o = *static_cast<Out*>(data);
      // No such source is an answer, not a failure.
      if (eol < 0 && pa_context_errno(c) != PA_ERR_NOENTITY) {
        o.error = pa_strerror(pa_context_errno(c));
      }
      if (info) {
        o.found = SourceFacts{.name = info->name ? info->name : "",
                              .spec = info->sample_spec,
                              .map = info->channel_map,
                              .monitor = info->monitor_of_sink != PA_INVALID_INDEX};
      }
      pa_threaded_mainloop_signal(o.loop, 0);
    };
    auto* op = pa_context_get_source_info_by_name(context_, name.c_str(), on_source, &out);
    if (auto error = run(op)) return error;
    if (out.error) return out.error;
    // A monitor named as the microphone gets the same answer as a source that does not exist.
    if (!out.found || (out.found->monitor && !monitor_allowed)) return missing;
    source_ = *out.found;
    if (!pa_sample_spec_valid(&source_.spec)) {
      return "invalid sample format, rate or channel count on " + name;
    }
    return std::nullopt;
  }

  std::optional<std::string> connect_stream() {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, source_.spec.rate, source_.spec.channels};
    // The source's channel map is used only when it is valid and fits the channel count; null
    // leaves the choice to PulseAudio's default map.
    const pa_channel_map* map =
        pa_channel_map_valid(&source_.map) && source_.map.channels == spec.channels ? &source_.map
                                                                                    : nullptr;
    const std::string title =
        request_.role == AudioRole::System ? "Lumaquill system audio" : "Lumaquill microphone";
    stream_ = pa_stream_new(context_, title.c_str(), &spec, map);
    if (!stream_) return context_error();
    // Both callbacks are set before connecting, so that no state change or first buffer goes
    // unnoticed.
    pa_stream_set_state_callback(stream_, &PulseStream::on_stream_state, this);
    pa_stream_set_read_callback(stream_, &PulseStream::on_readable, this);
    pa_buffer_attr attr{};
    // The value -1 leaves a field to the server. For recording, fragsize is what sets the delivery
    // step: 10 ms of 48000 Hz stereo floats are 480 frames of 8 bytes, or 3840 bytes.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &spec));
    // Not moved elsewhere when the source goes: the sound would come from another device.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source_.name.c_str(), &attr, flags) < 0) {
      return context_error();
    }
    return std::nullopt;
  }

  // Waits (the loop locked) until `done`, the deadline, or a failure of the connection or
  // stream; true for `done`.
  bool wait_for(const std::function<bool()>& done) {
    for (;;) {
      // Tested before the deadline, so a success that arrives together with the timeout still
      // counts.
      if (done()) return true;
      if (timed_out_ || broken()) return false;
      // Gives up the loop's lock while asleep and takes it again on waking. A signal says only
      // that something changed, hence the new round of tests.
      pa_threaded_mainloop_wait(loop_);
    }
  }

  // Runs one introspection call to its end; nothing when it finished.
  std::optional<std::string> run(pa_operation* op) {
    // A null operation means the request could not even be sent; the context's error says why.
    if (!op) return context_error();
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !timed_out_ && !broken()) {
      pa_threaded_mainloop_wait(loop_);
    }
    const bool finished = pa_operation_get_state(op) == PA_OPERATION_DONE;
    // Keeps the callback from running later with pointers into a caller's frame that is gone.
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (finished) return std::nullopt;
    return wait_error();
  }

  bool broken() const {
    // The states on the way to ready count as good, so a connection still being made is not
    // broken. stream_ is null until connect_stream(), and then only the context is judged.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return true;
    return stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
  }

  // The timeout goes first because the context may hold no error of its own when time runs out.
  std::string wait_error() const { return timed_out_ ? kTimedOut : context_error(); }
  std::string context_error() const { return pa_strerror(pa_context_errno(context_)); }

  static void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    self->timed_out_ = true;
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void on_context_state(pa_context* context, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    // While the stream is still starting, report_failure() does nothing; the signal then wakes the
    // wait in open(), which returns the error instead.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->report_failure();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void on_stream_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->report_failure();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // On the loop's thread: a stream that had started is gone. Said once; no buffer follows.
  void report_failure() {
    if (!running_) return;
    // Cleared before the callback: a lost connection can end both the context and the stream, and
    // the second report must find it false.
    running_ = false;
    const std::string text = stream_loss_text(request_.role, pa_context_errno(context_));
    if (request_.on_failure) request_.on_failure(text);
  }

  static void on_readable(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    // One call may stand for several waiting fragments, so it reads until none is left.
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      std::size_t size = 0;
      // Size 0 means the buffer is empty, and then there is nothing to drop.
      if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) return;
      if (bytes) {
        self->deliver({static_cast<const std::uint8_t*>(bytes), size});
      } else {
        // A hole in the record: as much silence, so the sound keeps its time.
        self->silence_.assign(size, 0);
        self->deliver(self->silence_);
      }
      // Owed after each successful peek, holes included, or the same fragment would come back. The
      // bytes are valid only until here, so on_buffer must copy what it keeps.
      pa_stream_drop(stream);
    }
  }

  // The stream's own clock is its sample count, holes included: however late the buffers come
  // (this thread held up on a busy machine), each says when it was heard.
  void deliver(std::span<const std::uint8_t> bytes) {
    // Bytes in one frame: 4 for each channel, so 8 in stereo. The lower bounds of 1 here and on
    // the rate keep the divisions below from dividing by zero.
    const std::uint64_t frame = 4 * std::max<std::uint64_t>(source_.spec.channels, 1);
    const std::uint64_t rate = std::max(source_.spec.rate, 1u);
    // Whole seconds are split off first so that the product cannot overflow on a long recording.
    // At 48000 Hz, 72480 frames are 1 s and 24480 frames over, which is 510,000,000 ns, or 1.51 s
    // in all.
    const auto at = [rate](std::uint64_t frames) {
      return std::chrono::seconds(frames / rate) +
             std::chrono::nanoseconds(frames % rate * 1'000'000'000 / rate);
    };
    // Each buffer begins at the frame count where the last one ended, so rounding leaves no gaps
    // or overlaps between their times.
    const std::uint64_t begin = frames_read_;
    frames_read_ += bytes.size() / frame;
    if (request_.on_buffer) {
      request_.on_buffer(SampleFormat::F32, bytes, {at(begin), at(frames_read_)});
    }
  }

  const AudioStreamRequest request_;
  std::mutex stop_mutex_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* deadline_ = nullptr;
  // The fields below are touched with the loop locked (or on its thread).
  bool timed_out_ = false;
  bool running_ = false;
  SourceFacts source_;
  std::vector<std::uint8_t> silence_;
  std::uint64_t frames_read_ = 0;
};

class PulseAudioCaptures final : public AudioCaptures {
 public:
  explicit PulseAudioCaptures(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  Result<std::shared_ptr<AudioCapture>> start(AudioStreamRequest request) override {
    auto stream = std::make_shared<PulseStream>(std::move(request));
    if (auto error = stream->open(timeout_)) {
      // Releases what the failed open() left behind; when the destructor calls stop() again, it
      // finds loop_ null.
      stream->stop();
      return Error{*error};
    }
    return std::shared_ptr<AudioCapture>(std::move(stream));
  }

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace

// Puts the loss into words: a killed stream or a missing entity means the device went away, named
// by role, and a closed or refused connection means the server did. Other errors keep PulseAudio's
// own text.
std::string stream_loss_text(AudioRole role, int pulse_error) {
  switch (pulse_error) {
    case PA_ERR_KILLED:
    case PA_ERR_NOENTITY:
      return role == AudioRole::Mic ? "the microphone was removed" : "the sound output was removed";
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_CONNECTIONREFUSED:
      return "the sound server stopped";
    default:
      return std::string("the sound source failed: ") + pa_strerror(pulse_error);
  }
}

std::shared_ptr<AudioCaptures> make_pulse_audio_captures(std::chrono::milliseconds timeout) {
  return std::make_shared<PulseAudioCaptures>(timeout);
}

}  // namespace lumaquill::platform
