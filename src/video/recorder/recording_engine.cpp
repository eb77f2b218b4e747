#include "video/recorder/recording_engine.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <thread>

#include "audio/audio_capture.h"
#include "base/logging.h"
#include "platform/files/path_policy.h"
#include "tracking/tracking_recovery.h"
#include "video/plain_mp4.h"
#include "video/recorder/audio_pipe_writer.h"
#include "video/recorder/frame_handler.h"

namespace lumaquill::video::recorder {
namespace {

// FFmpeg, as the platform finds it, for every run of this recording.
platform::ProgramLookup ffmpeg_of(VideoRecorderState& state) {
  return platform::program_lookup(state.backends().programs, "ffmpeg");
}

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace process = platform::process;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// FFmpeg finishing the webcam MP4 once its input ends; killed after that.
constexpr auto kWebcamFinishLimit = 15s;

// Optional values as the start's first console line shows them: None, Some("text"), Some(30).
std::string shown(const std::optional<std::string>& v) {
  if (!v) return "None";
  std::string out = "Some(\"";
  for (const char c : *v) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\")";
}
std::string shown(const std::optional<std::uint64_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : "None";
}
std::string shown(const std::optional<bool>& v) {
  return v ? std::string("Some(") + (*v ? "true" : "false") + ")" : "None";
}

std::string path_text(const fs::path& path) { return path.string(); }

bool exists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Active milliseconds for the input tracker: none while paused, so paused input is not kept.
std::function<std::optional<std::uint64_t>()> active_ms(std::weak_ptr<ActiveRecording> weak,
                                                        std::shared_ptr<platform::Clock> clock) {
  return [weak, clock]() -> std::optional<std::uint64_t> {
    const auto run = weak.lock();
    if (!run || run->paused.load()) return std::nullopt;
    const auto now = clock->now();
    return run->clock.with([&](RecordingClock& c) -> std::optional<std::uint64_t> {
      if (c.paused_at) return std::nullopt;
      const auto active = c.active(now);
      if (!active) return std::nullopt;
      return static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(*active).count());
    });
  };
}

void stop_sequence(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& only);

// A worker that cannot go on ends its recording: the error first, then the stop, on a thread
// of its own (the worker itself is among those the stop waits for).
void fail(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& run,
          const std::string& text) {
  if (run->failed.exchange(true)) return;
  const auto host = state.host();
  log()->error("[capture] recording failed: {}", text);
  if (host) host->emit("video-error", error_payload(text));
  std::thread([&state, run] {
    pthread_setname_np(pthread_self(), "rec-fail-stop");
    stop_sequence(state, run);
  }).detach();
}

void capture_worker(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& run,
                    Console& console) {
  auto opened = state.backends().frame_sources->open(run->target, run->capture);
  if (!opened) {
    console.err(opened.error() + "\n");
    fail(state, run, opened.error());
  } else {
    const auto& source = *opened;
    std::optional<PixelRect> crop;
    if (const auto c = source->crop()) crop = PixelRect{c->x, c->y, c->width, c->height};
    FrameHandler handler(*state.backends().clock, run->capture.interval, crop, run->size,
                         run->latest);
    const auto stop = run->stop.get_token();
    auto done = source->run(
        [&](const platform::SourceFrame& frame) {
          if (!stop.stop_requested()) handler.on_frame(frame);
        },
        stop);
    log()->info("[capture] {} frames grabbed, {} refused as too soon after the one before",
                handler.given(), handler.refused());
    if (!done) {
      console.err(done.error() + "\n");
      fail(state, run, done.error());
    } else if (*done == platform::CaptureEnd::ItemClosed && !stop.stop_requested()) {
      // The recorded window went away: the recording ends there, as if stopped, and is kept.
      log()->info("[capture] the recorded item closed; ending the recording");
      std::thread([&state, run] {
        pthread_setname_np(pthread_self(), "rec-closed-stop");
        stop_sequence(state, run);
      }).detach();
    } else if (!stop.stop_requested()) {
      fail(state, run, "Capture error: the capture ended on its own");
    }
  }
  console.out("Capture thread finished\n");
}

// The system sound and then the microphone, each when enabled: a capture, a pipe and a writer
// that copies the capture's samples into the pipe (filling silence where the source is quiet).
// A source that cannot start is reported and left out; the recording goes on without it. A
// level preview still running ends here, so that only the recording's microphone is metered.
std::vector<platform::EncoderAudioInput> start_audio(VideoRecorderState& state,
                                                     const std::shared_ptr<ActiveRecording>& run,
                                                     Console& console) {
  std::vector<platform::EncoderAudioInput> inputs;
  const auto host = state.host();
  const auto& captures = state.backends().audio_captures;
  auto& audio = state.audio();
  std::lock_guard lock(audio.mutex);
  // A stop that came first has already ended the captures it could see: start none after it.
  if (run->stop.stop_requested()) return inputs;
  audio::stop_audio_captures(audio);
  const auto emit_error = [host](const std::string& role, const std::string& error) {
    if (host) host->emit("audio-error", audio::audio_error_payload(role, error));
  };
  for (const auto role : {platform::AudioRole::System, platform::AudioRole::Mic}) {
    const bool system = role == platform::AudioRole::System;
    if (!(system ? run->settings.system_sound : run->settings.microphone)) continue;
    (system ? audio.sys_muted : audio.mic_muted)->store(false);
    // Sized for a common format until the source's own is known: buffers may come before the
    // start returns.
    auto samples = std::make_shared<platform::AudioChunkQueue>(
        audio::sample_queue_bytes({.rate = 48000, .channels = 2}));
    Result<platform::AudioFormat> started = Error{"audio capture is not available in this build"};
    if (captures) {
      started = audio::start_audio_capture(
          audio, *captures, *state.backends().clock,
          {.role = role,
           .device = system ? std::nullopt : run->settings.mic_device,
           .samples = samples,
           .paused = std::shared_ptr<std::atomic<bool>>(run, &run->paused),
           .on_level = system ? std::function<void(float)>()
                              : [host](float level) {
                                  if (host) host->emit("mic-level", audio::mic_level_payload(level));
                                },
           .on_error = emit_error});
    }
    auto pipe = started ? process::make_pipe() : Result<process::Pipe>(Error{started.error()});
    if (!pipe) {
      const std::string text = started ? pipe.error() : started.error();
      // A capture that started but has no pipe ends with the others; nothing reads its queue.
      samples->close();
      log()->warn("[audio] {} capture unavailable: {}", platform::role_name(role), text);
      emit_error(platform::role_name(role), text);
      continue;
    }
    const auto format = *started;
    console.out(fmt::format("{} audio capture started at {} Hz, {} ch\n", system ? "System" : "Mic",
                            format.rate, format.channels));
    spawn_worker(run, system ? "rec-audio-sys" : "rec-audio-mic",
                 [&state, run, role, format, samples,
                  fd = std::make_shared<UniqueFd>(std::move(pipe->write))] {
                   (void)run_audio_pipe_writer({.role = platform::role_name(role),
                                                .format = format,
                                                .chunks = samples,
                                                .fd = fd->get(),
                                                .clock = *state.backends().clock,
                                                .recording_clock = run->clock});
                 });
    inputs.push_back({.role = role,
                      .format = format,
                      .pipe = std::move(pipe->read),
                      .wav = system ? run->files.audio_system : run->files.audio_mic});
  }
  const bool mic_started = std::any_of(inputs.begin(), inputs.end(), [](const auto& i) {
    return i.role == platform::AudioRole::Mic;
  });
  if (!mic_started) console.out("Mic audio disabled - pipe writer not started\n");
  return inputs;
}

void end_audio(VideoRecorderState& state) {
  std::lock_guard lock(state.audio().mutex);
  audio::stop_audio_captures(state.audio());
}

// Stopped before recording time began: nothing was meant to be kept.
bool cancelled(ActiveRecording& run) {
  return run.stop.stop_requested() && !run.clock.snapshot().started();
}

void encoder_worker(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& run,
                    Console& console) {
  // The sound is captured from the start, ahead of the first frame, so that it is there when
  // recording time begins; what comes before is dropped by the writers.
  auto audio = start_audio(state, run, console);
  const auto size = run->size.wait(run->stop.get_token());
  if (!size) {
    console.out("Encoder stopped before dimensions received\n");
    run->queue.abandon();
    return;  // stopped before the first frame: nothing to encode
  }
  console.out(fmt::format("Video dimensions: {}x{}\n", size->width, size->height));
  platform::EncoderJob job{.settings = run->settings,
                           .width = size->width,
                           .height = size->height,
                           .video_path = run->files.video,
                           .folder = run->files.folder};
  job.audio = std::move(audio);
  job.ffmpeg = ffmpeg_of(state);
  job.end_audio = [&state] { end_audio(state); };
  job.console = &console;
  auto done = run->encoder->run(std::move(job), run->queue);
  // Whatever the encoder left unread is freed, and the pacer stops filling the queue.
  run->queue.abandon();
  if (!done) {
    if (!cancelled(*run)) fail(state, run, done.error());
  } else if (!run->stop.stop_requested()) {
    fail(state, run, "Encoder error: the encoder ended before the recording did");
  }
}

void pacer_worker(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& run,
                  Console& console) {
  auto clock = state.backends().clock;
  PacerInput input{.clock = *clock,
                   .stop = run->stop.get_token(),
                   .paused = run->paused,
                   .resumes = run->resumes,
                   .recording_clock = run->clock,
                   .size = run->size,
                   .latest = run->latest,
                   .queue = run->queue,
                   .settings = run->settings,
                   .console = console,
                   .counts = run->counts,
                   .on_start =
                       [&state, run, clock] {
                         if (run->tracking) {
                           state.input_tracker().arm(run->tracking, active_ms(run, clock));
                         }
                       },
                   .schedule = run->capture.schedule.get()};
  run_pacer(input);
}

// Signals every worker of the recording to end and closes its windows.
void signal_end(VideoRecorderState& state, ActiveRecording& run, RecorderHost& host) {
  const auto now = state.backends().clock->now();
  run.clock.with([now](RecordingClock& c) { c.stop(now); });
  run.stop.request_stop();
  if (run.webcam) run.webcam->request_stop();
  {
    std::lock_guard lock(state.audio().mutex);
    audio::stop_audio_captures(state.audio());
  }
  state.input_tracker().disarm();
  host.close_recording_windows();
}

// Waits for the workers and the tracking file while the encoder makes progress; false when the
// encoder stood still for the stall limit.
bool wait_for_workers(VideoRecorderState& state, ActiveRecording& run) {
  const auto limit = state.backends().stall_limit;
  auto last_progress = run.encoder ? run.encoder->progress() : 0;
  auto last_change = std::chrono::steady_clock::now();
  for (;;) {
    const bool workers_done = run.wait_workers(std::min<std::chrono::milliseconds>(limit, 200ms));
    const bool tracking_done = !run.tracking || run.tracking->wait_finished(0ms);
    if (workers_done && tracking_done) return true;
    const auto progress = run.encoder ? run.encoder->progress() : 0;
    const auto now = std::chrono::steady_clock::now();
    if (progress != last_progress) {
      last_progress = progress;
      last_change = now;
    } else if (now - last_change >= limit) {
      return false;
    }
  }
}

void remove_files(const RecordingFiles& files) {
  for (const auto* path :
       {&files.video, &files.tracking, &files.audio_system, &files.audio_mic, &files.webcam}) {
    std::error_code ec;
    fs::remove(*path, ec);
  }
}

// The record as announced: a path whose file does not exist is "".
RecordingSession announced(RecordingSession record, std::uint64_t dropped, std::uint64_t frames) {
  for (auto* path : {&record.video_path, &record.audio_system_path, &record.audio_mic_path,
                     &record.tracking_path, &record.webcam_path}) {
    if (!exists(*path)) path->clear();
  }
  record.dropped_frames = dropped;
  record.frames = frames;
  return record;
}

void stop_sequence(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& only) {
  const auto host = state.host();
  Console& console = host ? host->console() : standard_console();
  if (!only) console.out("Stopping video record\n");
  const auto run = state.begin_stop(only);
  if (!run) {
    if (only) return;  // that recording has been stopped by someone else
    if (state.phase() == RecorderPhase::Stopping) {
      state.wait_while_stopping();  // the running stop announces the recording
      return;
    }
    if (host) host->emit("video-status", status_payload("stopped"));
    return;
  }
  if (host) signal_end(state, *run, *host);
  // Stopped before recording time began (in the warm-up, or before the first frame): nothing
  // was recorded, so nothing is kept or announced.
  const bool cancelled = !run->clock.snapshot().started();
  if (run->tracking) {
    if (cancelled) {
      run->tracking->cancel();
    } else {
      run->tracking->finish();
    }
  }
  if (!wait_for_workers(state, *run)) {
    console.err("Warning: encoder did not finish within timeout; opening session anyway\n");
    log()->warn("[capture] gave up on an encoder that made no progress for {} ms",
                state.backends().stall_limit.count());
    if (!run->failed.exchange(true) && host) {
      host->emit("video-error",
                 error_payload("Encoder error: the encoder stopped making progress and was ended"));
    }
    if (run->encoder) run->encoder->abort();
    (void)wait_for_workers(state, *run);
  }
  run->release_workers();
  // The webcam's FFmpeg is waited for like the screen's; a track that failed has been reported
  // and its file is not announced.
  const bool webcam_failed = run->webcam && !run->webcam->finish(kWebcamFinishLimit);

  const auto dropped = run->counts.dropped.load();
  const auto frames = dropped + run->counts.sent.load();
  if (dropped > 0) {
    log()->warn("[capture] {} of {} frames were dropped: the encoder could not keep up", dropped,
                frames);
  }
  auto record = state.take_record();
  if (record && webcam_failed) record->webcam_path.clear();
  if (cancelled) {
    remove_files(run->files);
  } else if (record && host &&
             (!run->failed.load() || (run->encoder && run->encoder->kept_partial()))) {
    // A failure that kept a playable part has been reported; the part is announced after it.
    host->emit("video-session-ready",
               session_payload(announced(*std::move(record), dropped, frames)));
  }
  // Idle before "stopped" goes out: a caller that starts again on hearing it is not refused as
  // still stopping.
  state.end_stop();
  if (host) host->emit("video-status", status_payload("stopped"));
}

// Ends what a start began, when it cannot finish.
Result<void> wind_down(VideoRecorderState& state, const std::shared_ptr<ActiveRecording>& run,
                       RecorderHost& host, std::string error) {
  signal_end(state, *run, host);
  if (run->tracking) run->tracking->cancel();
  (void)wait_for_workers(state, *run);
  run->release_workers();
  if (run->webcam) (void)run->webcam->finish(kWebcamFinishLimit);
  state.abandon_start();
  return Error{std::move(error)};
}

}  // namespace

std::uint64_t effective_fps(std::optional<std::uint64_t> fps) {
  return fps ? std::clamp<std::uint64_t>(*fps, 1, 120) : 30;
}

platform::RecordingSettings recording_settings(const StartOptions& o) {
  return {.fps = effective_fps(o.fps),
          .width = 0,
          .height = 0,
          .video_codec = o.video_codec,
          .cursor = o.capture_cursor.value_or(true),
          .system_sound = o.enable_sys.value_or(true),
          .microphone = o.enable_mic.value_or(true),
          .mic_device = o.mic_device};
}

std::chrono::microseconds frame_interval(std::uint64_t fps) {
  return std::chrono::microseconds(1'000'000 / fps);
}

Result<void> start_video_record(VideoRecorderState& state, const StartOptions& o) {
  const auto host = state.host();
  if (!host) return Error{"the recorder is not ready"};
  Console& console = host->console();
  console.out(fmt::format(
      "start_video_record called with: target={}, id={}, fps={}, mic={}, enable_mic={}, "
      "enable_sys={}, capture_cursor={}, webcam={}, enable_webcam={}, codec={}\n",
      o.target, shown(o.id), shown(o.fps), shown(o.mic_device), shown(o.enable_mic),
      shown(o.enable_sys), shown(o.capture_cursor), shown(o.webcam_device), shown(o.enable_webcam),
      shown(o.video_codec)));
  if (auto claimed = state.claim_start(); !claimed) return claimed;

  const auto& backends = state.backends();
  // An encoder that cannot be had here refuses the start, with why, before anything runs.
  auto encoder = backends.make_encoder();
  if (!encoder) {
    state.abandon_start();
    return Error{encoder.error()};
  }
  // The encoder reaches FFmpeg's command line only once it is known to work here.
  if (o.video_codec) {
    auto usable = state.codecs().check(*o.video_codec, ffmpeg_of(state));
    if (!usable) {
      state.abandon_start();
      return usable;
    }
  }
  // Settled here, the target's size once it is resolved below, then held unchanged by
  // everything that makes the recording.
  platform::RecordingSettings settings = recording_settings(o);
  const bool warmup = o.warmup.value_or(false);
  const bool webcam = o.enable_webcam.value_or(false);
  console.out(fmt::format("Config: do_mic={}, do_sys={}, do_cursor={}\n", settings.microphone,
                          settings.system_sound, settings.cursor));
  console.out(fmt::format("Initial paused state: {}\n", warmup));
  console.out(fmt::format("Starting video record: target={}, id={}, fps={}, warmup={}\n", o.target,
                          shown(o.id), settings.fps, warmup));

  // One resolution for everything that needs the target: the capture, the recording frame and
  // the tracking file all get the same rectangle.
  auto target = backends.frame_sources->resolve(o.target, o.id, o.window_id);
  if (!target) {
    state.abandon_start();
    console.err(target.error() + "\n");
    return Error{target.error()};
  }
  const auto context = target->context();
  settings.width = context.width;
  settings.height = context.height;
  if (target->kind == platform::ResolvedTarget::Kind::Window) {
    console.out("Looking for window with title: " + o.id.value_or("") + "\n");
  }
  console.out(fmt::format("Capture context: offset=({}, {}), size={}x{}\n", context.offset_x,
                          context.offset_y, context.width, context.height));

  // The folder comes before anything is started, so that a refused one leaves nothing behind.
  auto folder = recording_folder(o.video_output_dir, host->videos_folder());
  if (!folder) {
    state.abandon_start();
    return Error{folder.error()};
  }
  // Made as the path policy makes folders: each judged before it is made, so neither a link
  // nor ".." takes the recording, or a folder made for it, into a protected folder.
  auto made = platform::open_folder(platform::command_path_scope(), folder->string(), true);
  if (auto* refusal = std::get_if<platform::PathRefusal>(&made)) {
    state.abandon_start();
    log()->error("[capture] cannot create {}: {}", folder->string(), refusal->text);
    if (refusal->kind == platform::PathRefusal::Kind::Forbidden) return Error{refusal->text};
    return Error{"Failed to create Lumaquill directory"};
  }
  const auto& opened_folder = std::get<platform::OpenFolder>(made).path;
  // A recording the program was killed in left its tracking file unfinished.
  for (const auto& closed : tracking::close_left_tracking_files(opened_folder)) {
    log()->info("[capture] closed the tracking file left unfinished: {}", closed.string());
  }
  for (const auto& removed : video::remove_left_plain_parts(opened_folder)) {
    log()->info("[capture] removed the plain MP4 left unfinished: {}", removed.string());
  }
  const RecordingFiles files = recording_files(opened_folder, recording_stamp(local_now()), exists);

  auto run = std::make_shared<ActiveRecording>(settings);
  run->capture = {
      .target = o.target,
      .id = o.id,
      .interval = frame_interval(settings.fps),
      .cursor = settings.cursor,
      .schedule = std::make_shared<platform::FrameSchedule>(settings.fps, backends.clock->now())};
  run->target = *target;
  run->context = context;
  run->files = files;
  run->paused = warmup;
  run->encoder = *std::move(encoder);

  const RecordingSession record{.video_path = path_text(files.video),
                                .audio_system_path = path_text(files.audio_system),
                                .audio_mic_path = path_text(files.audio_mic),
                                .tracking_path = path_text(files.tracking),
                                .webcam_path = webcam ? path_text(files.webcam) : "",
                                .fps = settings.fps};
  try {
    host->open_recording_windows(run->target, run->stop.get_token());
    // Before the pacer runs: its start arms the tracker with this writer. Opening the hooks can
    // take longer than the first frame on a busy machine, and a pacer that found no writer left
    // the whole recording untracked.
    state.input_tracker().open();
    run->tracking = tracking::TrackingWriter::start(files.tracking, run->context, console);
    spawn_worker(run, "rec-pacer", [&state, run, &console] { pacer_worker(state, run, console); });
    spawn_worker(run, "rec-capture",
                 [&state, run, &console] { capture_worker(state, run, console); });
    console.out(fmt::format("Recording to: {}\n", path_text(files.video)));
    if (webcam && o.webcam_device) {
      auto started = webcam::WebcamRecording::start(
          {.cameras = backends.cameras,
           .device = *o.webcam_device,
           .mp4 = files.webcam,
           .ffmpeg = ffmpeg_of(state),
           .console = &console,
           .active_ms = active_ms(run, backends.clock),
           .on_error =
               [host](const std::string& text) {
                 host->emit("webcam-error", error_payload("Webcam error: " + text));
               },
           .on_notice =
               [host](const std::string& text) {
                 auto payload = error_payload("Webcam error: " + text);
                 payload["continues"] = true;  // the webcam goes on recording
                 host->emit("webcam-error", std::move(payload));
               }});
      if (started) {
        run->webcam = *std::move(started);
      } else {
        console.err(fmt::format("Failed to start webcam: {}\n", started.error()));
        host->emit("webcam-error", error_payload("Webcam error: " + started.error()));
      }
    }
    spawn_worker(run, "rec-encoder",
                 [&state, run, &console] { encoder_worker(state, run, console); });
  } catch (const std::exception& e) {
    return wind_down(state, run, *host, std::string("Failed to start the recording: ") + e.what());
  }
  state.commit_start(run, record);
  host->emit("video-status", status_payload("recording"));
  return Ok{};
}

void stop_video_record(VideoRecorderState& state) { stop_sequence(state, nullptr); }

Result<void> pause_video_record(VideoRecorderState& state) {
  const auto run = state.recording();
  if (!run) return Error{"Not recording"};
  run->paused = true;
  const auto now = state.backends().clock->now();
  run->clock.with([now](RecordingClock& c) { c.open_pause(now); });
  if (const auto host = state.host()) host->console().out("Recording paused\n");
  return Ok{};
}

namespace {

// Closes an open pause, then lets the workers go on; returns whether recording time had begun.
bool release(VideoRecorderState& state, ActiveRecording& run) {
  const auto now = state.backends().clock->now();
  const bool started = run.clock.with([now](RecordingClock& c) {
    c.close_pause(now);
    return c.started();
  });
  // The pacer starts a new run of ticks from the resume it finds on the clock.
  run.resumes.fetch_add(1);
  run.paused = false;
  return started;
}

}  // namespace

Result<void> resume_video_record(VideoRecorderState& state) {
  const auto run = state.recording();
  if (!run) return Error{"Not recording"};
  const bool started = release(state, *run);
  const auto host = state.host();
  if (!host) return Ok{};
  // A resume that ends the warm-up is a confirm: the controls must come up too.
  if (!started) host->show_controls_window();
  host->console().out("Recording resumed\n");
  return Ok{};
}

Result<void> confirm_video_record(VideoRecorderState& state) {
  const auto run = state.recording();
  if (!run) return Error{"Not recording"};
  release(state, *run);
  const auto host = state.host();
  if (!host) return Ok{};
  host->show_controls_window();
  host->console().out("Recording confirmed/unpaused\n");
  return Ok{};
}

void finish_recording_for_exit(VideoRecorderState& state, std::function<void()> done) {
  if (state.phase() == RecorderPhase::Idle) {
    done();
    return;
  }
  std::thread([&state, done = std::move(done)] {
    pthread_setname_np(pthread_self(), "rec-exit-stop");
    log()->info("[capture] finishing the recording before the program ends");
    stop_sequence(state, nullptr);
    done();
  }).detach();
}

}  // namespace lumaquill::video::recorder
