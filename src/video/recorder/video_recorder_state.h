#pragma once

namespace lumaquill::video::recorder {

// The recorder's managed state: one per process. The recording itself arrives with the
// recording pipeline; for now it holds nothing.
class VideoRecorderState {
 public:
  VideoRecorderState() = default;
};

}  // namespace lumaquill::video::recorder
