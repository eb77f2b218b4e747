#pragma once

// The one place that chooses a backend for every platform kind. The real program, the headless
// tool and the tests all get theirs from `load_platform`; nothing else picks a backend.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/audio_capture.h"
#include "platform/audio/audio_devices.h"
#include "platform/camera/camera.h"
#include "platform/capture/capture_layer.h"
#include "platform/clipboard/clipboard.h"
#include "platform/clock/clock.h"
#include "platform/encoder/encoder_sink.h"
#include "platform/frames/frame_source.h"
#include "platform/input/input_hooks.h"
#include "platform/monitors/monitor_layer.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::platform {

// Where the program runs: the desktop program (GTK is initialised before the clipboard is
// used), or a tool or test without a GTK main loop, where the clipboard refuses.
enum class Environment { Desktop, Headless };

// Which backend each kind got, by name: for the log and the loader's tests.
struct BackendNames {
  std::string_view monitors;
  std::string_view capture;
  std::string_view clipboard;
  std::string_view ocr;
  std::string_view audio_devices;
  std::string_view frame_sources = "none";
  std::string_view encoder = "none";
  std::string_view input_hooks = "none";
  std::string_view audio_capture = "none";
  std::string_view cameras = "none";
  std::string_view programs = "installed";
  bool operator==(const BackendNames&) const = default;
};

// Every backend the program uses. Kinds whose backend opens a device or a connection are
// factories, made by their user on first use and kept there; the rest are made here. The
// kinds still to come (camera, processes) get their member here when they arrive.
struct Platform {
  std::unique_ptr<MonitorLayer> monitors;
  std::unique_ptr<Clipboard> clipboard;
  std::function<std::unique_ptr<CaptureLayer>()> make_capture;
  std::function<OcrEngineResult()> make_ocr;
  std::function<std::unique_ptr<AudioDevices>()> make_audio_devices;
  // What screen recordings are captured from and encoded by: always set, to backends that
  // refuse every recording with why where nothing here can record.
  std::shared_ptr<FrameSources> frame_sources;
  EncoderFactory make_encoder;
  std::shared_ptr<InputHooks> input_hooks;
  // The fake hooks when a test run asked for them, to hand them events.
  std::shared_ptr<FakeInputHooks> fake_input_hooks;
  // The sound sources of recordings; one that refuses every source where this build has none.
  std::shared_ptr<AudioCaptures> audio_captures;
  // The webcams: V4L2 devices, or the synthetic camera a test run asks for.
  std::shared_ptr<camera::Cameras> cameras;
  std::shared_ptr<Clock> clock;
  // FFmpeg and any other program the application runs: beside our executable, else on PATH.
  std::shared_ptr<ExternalPrograms> programs;
  BackendNames names;
  // Why an override could not be followed; a test run must not go on against a backend it
  // did not ask for, so the program refuses to start.
  std::optional<std::string> override_error;
};

// What a test run may swap in. Outside test runs (see `test_env`) nothing is swapped.
struct PlatformOverride {
  // "NAME:WxH+X+Y[*][@SCALE],...": a fixed monitor layout over the one screen Xvfb offers.
  std::optional<std::string> virtual_monitors;
  // "synthetic[:WxH][:fail-after=N]": a moving picture in place of the screen (LQ_FRAME_SOURCE).
  std::optional<std::string> frame_source;
  // "counting[:frame-cost-us=N][:fail-after=N]": frames counted, not encoded (LQ_ENCODER).
  std::optional<std::string> encoder;
  // "fake": input hooks that tests hand events to (LQ_INPUT_HOOKS).
  std::optional<std::string> input_hooks;
  // "fake[:gap=FROM-TO][:fail=system|mic]": tones in place of the sound sources
  // (LQ_AUDIO_CAPTURE).
  std::optional<std::string> audio_capture;
  // "synthetic[:modes=FORMAT-WxH@FPS,...][:stall-after=N][:wrong-size-after=N]": one camera
  // drawn in place of the video devices (LQ_CAMERA).
  std::optional<std::string> camera;
};

// Backends made by the layers above, handed in to be chosen like the rest: the recording's
// FFmpeg encoder belongs to the recorder (its command line, the plain-MP4 copy), which this
// layer may not include.
struct ProvidedBackends {
  // Without it (a tool or test that records nothing) recordings are refused.
  EncoderFactory ffmpeg_encoder;
};

// The override a test run asks for through its environment.
PlatformOverride platform_override_from_environment();

std::unique_ptr<Platform> load_platform(
    Environment environment,
    const PlatformOverride& override = platform_override_from_environment(),
    const ProvidedBackends& provided = {});

}  // namespace lumaquill::platform
