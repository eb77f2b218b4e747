#include "platform/platform_loader.h"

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

// The monitors as a test run lays them out, else as RandR reports them.
std::unique_ptr<MonitorLayer> monitor_layer_for(const PlatformOverride& override) {
  if (override.virtual_monitors) {
    return make_virtual_monitor_layer(parse_virtual_layout(*override.virtual_monitors));
  }
  return make_x11_monitor_layer();
}

// Screen recording's kinds: frames from the X screen and sound from PulseAudio, unless a test
// run asks for its synthetic picture or tones.
void load_recording_backends(Platform& platform, const PlatformOverride& override) {
  platform.clock = make_steady_clock();
  const auto refuse = [&platform](std::string text) {
    if (!platform.override_error) platform.override_error = std::move(text);
  };
  if (override.frame_source) {
    auto options = parse_synthetic_source(*override.frame_source);
    if (options) {
      platform.frame_sources = make_synthetic_frame_sources(*options);
      platform.names.frame_sources = "synthetic";
    } else {
      refuse(options.error());
    }
  } else {
    // A layer of their own: recordings resolve their targets on the recorder's threads.
    platform.frame_sources =
        make_x11_frame_sources(monitor_layer_for(override), make_x11_capture_layer());
    platform.names.frame_sources = "x11";
  }
  if (override.encoder) {
    auto options = parse_counting_encoder(*override.encoder);
    if (options) {
      platform.make_encoder = make_counting_encoder(*options);
      platform.names.encoder = "counting";
    } else {
      refuse(options.error());
    }
  }
  if (override.input_hooks == "fake") {
    platform.fake_input_hooks = std::make_shared<FakeInputHooks>();
    platform.input_hooks = platform.fake_input_hooks;
    platform.names.input_hooks = "fake";
  } else {
    if (override.input_hooks) refuse("unknown input hooks " + *override.input_hooks);
    // Started by the recorder; one that cannot start is logged there and records nothing.
    platform.input_hooks = make_x11_input_hooks();
    platform.names.input_hooks = "x11";
  }
  platform.audio_captures = make_pulse_audio_captures(kPulseTimeout);
  platform.names.audio_capture = "pulseaudio";
  if (override.audio_capture) {
    auto options = parse_fake_audio(*override.audio_capture);
    if (options) {
      platform.audio_captures = make_fake_audio_captures(*options);
      platform.names.audio_capture = "fake";
    } else {
      refuse(options.error());
    }
  }
  if (override.camera) {
    auto options = camera::parse_synthetic_camera(*override.camera);
    if (options) {
      platform.cameras = camera::make_synthetic_cameras(*options);
      platform.names.cameras = "synthetic";
    } else {
      refuse(options.error());
    }
  } else {
    platform.cameras = camera::make_v4l2_cameras(camera::make_linux_v4l2_system());
    platform.names.cameras = "v4l2";
  }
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

std::unique_ptr<Platform> load_platform(Environment environment, const PlatformOverride& override) {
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
  load_recording_backends(*platform, override);
  return platform;
}

}  // namespace lumaquill::platform
