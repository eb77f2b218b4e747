#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "platform/capture/capture_layer.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/platform_loader.h"

namespace lumaquill::commands::capture {

// What the capture commands keep between calls: the capture layer with one display session for
// the commands that run on the main thread, and the text recognition engine, loaded on first
// use and kept warm. Registered as managed state; safe to use from any thread.
class CaptureServices {
 public:
  using LayerFactory = std::function<std::unique_ptr<platform::CaptureLayer>()>;
  using OcrFactory = std::function<platform::OcrEngineResult()>;

  // With the platform's capture layer and text recognition engine.
  explicit CaptureServices(const platform::Platform& platform);
  CaptureServices(LayerFactory layer, OcrFactory ocr);

  platform::CaptureLayer& layer();

  // Runs `work` on the kept session, one caller at a time; an error text when no session can
  // be opened. A broken session is replaced on the next call.
  Result<void> with_session(const std::function<void(platform::CaptureSession&)>& work);

  // The engine, or the error that kept it from loading (tried again on the next call).
  Result<platform::OcrEngine*> ocr();

 private:
  LayerFactory make_layer_;
  OcrFactory make_ocr_;
  std::once_flag layer_once_;
  std::unique_ptr<platform::CaptureLayer> layer_;
  std::mutex session_mutex_;
  std::unique_ptr<platform::CaptureSession> session_;
  std::mutex ocr_mutex_;
  std::unique_ptr<platform::OcrEngine> ocr_;
};

}  // namespace lumaquill::commands::capture
