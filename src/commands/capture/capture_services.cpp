/*
 * Creates the capture layer, its session and the recognition engine on first demand and keeps
 * them. Session and engine have separate mutexes, so loading the engine does not hold up session
 * users.
 */
#include "commands/capture/capture_services.h"

namespace lumaquill::commands::capture {

CaptureServices::CaptureServices(const platform::Platform& platform)
    : CaptureServices(platform.make_capture, platform.make_ocr) {}

CaptureServices::CaptureServices(LayerFactory layer, OcrFactory ocr)
    : make_layer_(std::move(layer)), make_ocr_(std::move(ocr)) {}

platform::CaptureLayer& CaptureServices::layer() {
  std::call_once(layer_once_, [this] { layer_ = make_layer_(); });
  return *layer_;
}

Result<void> CaptureServices::with_session(
    const std::function<void(platform::CaptureSession&)>& work) {
  std::lock_guard lock(session_mutex_);
  if (!session_ || !session_->usable()) {
    session_.reset();
    auto opened = layer().open_session();
    if (!opened) return Error{std::move(opened).error()};
    session_ = *std::move(opened);
  }
  // The mutex is held while `work` runs, so `work` must not call with_session again.
  work(*session_);
  return Ok{};
}

Result<platform::OcrEngine*> CaptureServices::ocr() {
  std::lock_guard lock(ocr_mutex_);
  if (!ocr_) {
    auto made = make_ocr_();
    if (!made) return Error{std::move(made).error()};
    ocr_ = *std::move(made);
  }
  // The engine stays owned here; the lock covers loading, not the caller's use.
  return ocr_.get();
}

}  // namespace lumaquill::commands::capture
