#pragma once

#include <memory>

#include "platform/capture/capture_layer.h"
#include "platform/frames/frame_source.h"
#include "platform/monitors/monitor_layer.h"

namespace lumaquill::platform {

// Recordings of the X screen: monitors and areas read from the root window through MIT-SHM,
// windows from their XComposite contents (whole even when covered), the pointer drawn in from
// XFixes when asked. Targets are resolved against `monitors` and the windows `capture` lists.
std::shared_ptr<FrameSources> make_x11_frame_sources(std::unique_ptr<MonitorLayer> monitors,
                                                     std::unique_ptr<CaptureLayer> capture);

}  // namespace lumaquill::platform
