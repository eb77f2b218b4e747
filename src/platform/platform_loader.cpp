#include "platform/platform_loader.h"

#include "base/test_env.h"
#include "platform/audio/pulse_audio_devices.h"
#include "platform/clipboard/gtk_clipboard.h"

namespace lumaquill::platform {

PlatformOverride platform_override_from_environment() {
  return PlatformOverride{.virtual_monitors = test_env("LQ_VIRTUAL_MONITORS")};
}

std::unique_ptr<Platform> load_platform(Environment environment, const PlatformOverride& override) {
  auto platform = std::make_unique<Platform>();
  if (override.virtual_monitors) {
    platform->monitors =
        make_virtual_monitor_layer(parse_virtual_layout(*override.virtual_monitors));
    platform->names.monitors = "virtual";
  } else {
    platform->monitors = make_x11_monitor_layer();
    platform->names.monitors = "x11-randr";
  }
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
  return platform;
}

}  // namespace lumaquill::platform
