/*
 * Refuses all recording: the reason handed to the factory is kept once and returned as the error
 * of both resolving and opening, so no FrameSource is made.
 */
#include "platform/frames/frame_source.h"

namespace lumaquill::platform {
namespace {

class RefusingFrameSources final : public FrameSources {
 public:
  explicit RefusingFrameSources(std::string reason) : reason_(std::move(reason)) {}

  Result<ResolvedTarget> resolve(const std::string&, const std::optional<std::string>&,
                                 std::optional<std::uint64_t>) override {
    // Copied, not moved, so that later calls still find the full text.
    return Error{reason_};
  }
  Result<std::unique_ptr<FrameSource>> open(const ResolvedTarget&, const CaptureRequest&) override {
    return Error{reason_};
  }

 private:
  const std::string reason_;
};

}  // namespace

std::shared_ptr<FrameSources> make_refusing_frame_sources(std::string reason) {
  return std::make_shared<RefusingFrameSources>(std::move(reason));
}

}  // namespace lumaquill::platform
