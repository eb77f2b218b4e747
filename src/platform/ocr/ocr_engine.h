#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

#include "platform/image/image.h"

namespace lumaquill::platform {

// One recognised word; the box is in pixels of the recognised picture, origin top left.
struct OcrWord {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const OcrWord&) const = default;
};

struct OcrResult {
  std::string text;  // the words of each line joined by spaces, lines joined by line feeds
  std::vector<OcrWord> words;  // line by line, in reading order
};

using OcrOutcome = Result<OcrResult>;

// A recognition engine, loaded once and reused. Calls are serialised inside.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  virtual OcrOutcome recognize(const Image& image) = 0;
  // The languages it was loaded with, most wanted first ("deu", "eng").
  virtual const std::vector<std::string>& languages() const = 0;
};

using OcrEngineResult = Result<std::unique_ptr<OcrEngine>>;

// Tesseract with `languages` from `tessdata`.
OcrEngineResult make_tesseract_engine(std::vector<std::string> languages,
                                      const std::filesystem::path& tessdata);

// Tesseract for the user's locale (LC_ALL, LC_MESSAGES, LANG), with the language data that is
// installed, and always English.
OcrEngineResult make_ocr_engine_for_user();

}  // namespace lumaquill::platform
