#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capture/capture_context.h"
#include "tracking/tracking_event.h"

namespace lumaquill::tracking {

// The tracking file is pretty-printed JSON, {"captureContext": ..., "events": [...]}, with no
// line feed after the closing brace. It is made of pieces so that a writer can stream it:
//
//   head + (no events: tail(false))
//        + (events: separator(true) + event + separator(false) + event ... + tail(true))

// Everything up to and including `"events": `. A missing context is written as null.
std::string tracking_file_head(const std::optional<platform::CaptureContext>& context);

// What stands before an event: the array's opening bracket before the first, a comma after the
// one before otherwise.
std::string_view tracking_event_separator(bool first);

// One event object as it stands inside the array, indentation included, no comma or line feed.
std::string tracking_event_text(const TrackingEvent& event);

// What follows the last event (or the head when there were none).
std::string_view tracking_file_tail(bool any_events);

// The whole file.
std::string tracking_file_text(const std::optional<platform::CaptureContext>& context,
                               const std::vector<TrackingEvent>& events);

}  // namespace lumaquill::tracking
