#include "platform/platform_loader.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/test_env.h"
#include "platform/audio/pulse_audio_capture.h"
#include "platform/audio/pulse_audio_devices.h"
#include "platform/camera/synthetic_camera.h"
#include "platform/camera/v4l2_camera.h"
#include "platform/clipboard/gtk_clipboard.h"
#include "platform/frames/x11_frame_source.h"
#include "platform/input/x11_input_hooks.h"

namespace lumaquill::platform {

namespace {

// The programs this application runs, as it ships them.
const std::vector<std::string> kApplicationPrograms{"ffmpeg"};

// Why a recording is refused where no backend can capture or encode it.
constexpr const char* kCannotRecord = "Screen recording is not available in this build";

// The folder our own executable is in; empty when the system does not say.
std::filesystem::path executable_folder() {
  std::error_code failed;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::filesystem::path() : self.parent_path();
}

// The monitors as a test run lays them out, else as RandR reports them.
std::unique_ptr<MonitorLayer> monitor_layer_for(const PlatformOverride& override) {
  if (override.virtual_monitors) {
    return make_virtual_monitor_layer(parse_virtual_layout(*override.virtual_monitors));
  }
  return make_x11_monitor_layer();
}

// One kind's backend: the test backend a test run's override names, else the program's own.
// An override that does not read leaves the kind with its null backend, `none` ("none"), and
// is the loader's error, so that the program refuses to start rather than run against a
// backend the test did not ask for.
template <class Parse, class MakeTest, class MakeOwn>
auto choose(Platform& platform, const std::optional<std::string>& text, std::string_view& name,
            Parse parse, std::string_view test_name, MakeTest make_test, std::string_view own_name,
            MakeOwn make_own, std::invoke_result_t<MakeOwn> none = {})
    -> std::invoke_result_t<MakeOwn> {
  if (!text) {
    name = own_name;
    return make_own();
  }
  auto options = parse(*text);
  if (!options) {
    if (!platform.override_error) platform.override_error = options.error();
    name = "none";
    return none;
  }
  name = test_name;
  return make_test(std::move(*options));
}

// Screen recording's kinds: frames from the X screen, FFmpeg as the encoder, sound from
// PulseAudio and input from the X server, unless a test run asks for its synthetic picture,
// counting encoder, tones or fake hooks.
void load_recording_backends(Platform& platform, const PlatformOverride& override,
                             const ProvidedBackends& provided) {
  platform.clock = make_steady_clock();
  auto& names = platform.names;
  platform.frame_sources = choose(
      platform, override.frame_source, names.frame_sources, &parse_synthetic_source, "synthetic",
      &make_synthetic_frame_sources, "x11",
      [&] {
        // A layer of their own: recordings resolve their targets on the recorder's threads.
        return make_x11_frame_sources(monitor_layer_for(override), make_x11_capture_layer());
      },
      make_refusing_frame_sources(kCannotRecord));
  const bool ffmpeg = static_cast<bool>(provided.ffmpeg_encoder);
  platform.make_encoder = choose(
      platform, override.encoder, names.encoder, &parse_counting_encoder, "counting",
      &make_counting_encoder, ffmpeg ? "ffmpeg" : "none",
      [&] { return ffmpeg ? provided.ffmpeg_encoder : make_refusing_encoder(kCannotRecord); },
      make_refusing_encoder(kCannotRecord));
  const auto fake_hooks = [](const std::string& text) -> Result<bool> {
    if (text == "fake") return true;
    return Error{"unknown input hooks " + text};
  };
  platform.input_hooks = choose(
      platform, override.input_hooks, names.input_hooks, fake_hooks, "fake",
      [&](bool) -> std::shared_ptr<InputHooks> {
        platform.fake_input_hooks = std::make_shared<FakeInputHooks>();
        return platform.fake_input_hooks;
      },
      // Started by the recorder; one that cannot start is logged there and records nothing.
      "x11", [] { return std::shared_ptr<InputHooks>(make_x11_input_hooks()); });
  platform.audio_captures =
      choose(platform, override.audio_capture, names.audio_capture, &parse_fake_audio, "fake",
             &make_fake_audio_captures, "pulseaudio",
             [] { return make_pulse_audio_captures(kPulseTimeout); });
  platform.cameras =
      choose(platform, override.camera, names.cameras, &camera::parse_synthetic_camera, "synthetic",
             &camera::make_synthetic_cameras, "v4l2",
             [] { return camera::make_v4l2_cameras(camera::make_linux_v4l2_system()); });
}

}  // namespace

PlatformOverride platform_override_from_environment() {
  return PlatformOverride{.virtual_monitors = test_env("LQ_VIRTUAL_MONITORS"),
                          .frame_source = test_env("LQ_FRAME_SOURCE"),
                          .encoder = test_env("LQ_ENCODER"),
                          .input_hooks = test_env("LQ_INPUT_HOOKS"),
                          .audio_capture = test_env("LQ_AUDIO_CAPTURE"),
                          .camera = test_env("LQ_CAMERA")};
}

std::unique_ptr<Platform> load_platform(Environment environment, const PlatformOverride& override,
                                        const ProvidedBackends& provided) {
  auto platform = std::make_unique<Platform>();
  platform->monitors = monitor_layer_for(override);
  platform->names.monitors = override.virtual_monitors ? "virtual" : "x11-randr";
  platform->make_capture = &make_x11_capture_layer;
  platform->names.capture = "x11";
  if (environment == Environment::Desktop) {
    platform->clipboard = make_gtk_clipboard();
    platform->names.clipboard = "gtk";
  } else {
    platform->clipboard = make_headless_clipboard();
    platform->names.clipboard = "refusing";
  }
  platform->make_ocr = &make_ocr_engine_for_user;
  platform->names.ocr = "tesseract";
  platform->make_audio_devices = [] { return make_pulse_audio_devices(kPulseTimeout); };
  platform->names.audio_devices = "pulseaudio";
  load_recording_backends(*platform, override, provided);
  platform->programs = make_installed_programs(kApplicationPrograms, executable_folder());
  return platform;
}

}  // namespace lumaquill::platform
