#pragma once

// WebKit's WebCodecs encoders are GStreamer elements it makes and configures inside a bin of its
// own. Asked for its "realtime" latency mode, it loads libvpx's realtime profile into a VP8
// encoder but leaves a VP9 encoder in libvpx's good-quality deadline at speed 4: a 1080p VP9
// export took four times as long as FFmpeg's libvpx-vp9 in its realtime mode at the same
// bitrate. This makes such a VP9 encoder run in libvpx's realtime deadline at a realtime speed,
// rows encoded side by side, as FFmpeg's realtime mode does. Only GObject is called: the
// engine's types, signals and properties are found by name, so a GStreamer or engine without
// them is left as it is.

namespace lumaquill::web_process {

// libvpx's realtime deadline (its `deadline` property, in microseconds: 1 is realtime), the
// speed given for it (`cpu-used`) and `row-mt`.
inline constexpr long long kVpxRealtimeDeadline = 1;
inline constexpr int kVpxRealtimeSpeed = 8;

// Watches for the engine's VP9 encoders from now on, once GStreamer's bins exist in this process;
// false while they do not yet (call again later: each call after the first success does nothing).
bool watch_engine_vpx_encoders();

}  // namespace lumaquill::web_process
