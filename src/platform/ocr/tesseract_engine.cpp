#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/image/resampler.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/ocr/ocr_languages.h"
#include "platform/ocr/ocr_scale.h"

namespace lumaquill::platform {
namespace {

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Grey levels with the picture composed over white: transparent areas read as paper.
PixPtr grey_pix(const Image& image) {
  PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 8));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.rgba.data() + std::size_t{y} * image.width * 4;
    l_uint32* line = data + y * wpl;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = src + x * 4;
      const unsigned luma = (p[0] * 77u + p[1] * 150u + p[2] * 29u) >> 8;
      const unsigned a = p[3];
      const unsigned v = (luma * a + 255u * (255u - a) + 127u) / 255u;
      SET_DATA_BYTE(line, x, v);
    }
  }
  return pix;
}

class TesseractEngine final : public OcrEngine {
 public:
  explicit TesseractEngine(std::vector<std::string> languages) : languages_(std::move(languages)) {}
  ~TesseractEngine() override { api_.End(); }

  std::string init(const std::filesystem::path& tessdata) {
    std::string joined;
    for (const auto& l : languages_) joined += (joined.empty() ? "" : "+") + l;
    // Tesseract writes progress and warnings to standard error unless told otherwise.
    api_.SetVariable("debug_file", "/dev/null");
    if (api_.Init(tessdata.c_str(), joined.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      return "text recognition is not available: cannot load the Tesseract language data '" +
             joined + "' from " + tessdata.string();
    }
    // Automatic layout analysis keeps the lines of a text in reading order; sparse-text mode
    // loses that and finds little more on screens.
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    return {};
  }

  const std::vector<std::string>& languages() const override { return languages_; }

  OcrOutcome recognize(const Image& image) override {
    if (image.width == 0 || image.height == 0) return OcrResult{};
    if (image.rgba.size() < image.byte_size()) {
      return Error{std::string("text recognition: the pixel buffer is smaller than the picture")};
    }
    if (std::string problem = ocr_size_problem(image.width, image.height); !problem.empty()) {
      return Error{problem};
    }
    const double factor = recognition_scale(image.width, image.height);
    // Lanczos keeps the enlarged glyph edges sharp, where linear interpolation blurs the
    // strokes of small text together.
    PixPtr scaled;
    if (factor == 1) {
      scaled = grey_pix(image);
    } else {
      const auto width =
          std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(image.width * factor)));
      auto resized = resize_to_width(image, width);
      if (!resized) return Error{"text recognition: " + resized.error()};
      const Image& picture = *resized;
      if (picture.height == 0) return OcrResult{};
      scaled = grey_pix(picture);
    }
    if (!scaled) return Error{std::string("text recognition: out of memory")};
    // Boxes are found in the scaled picture and given back in the caller's pixels.
    const float to_x =
        static_cast<float>(image.width) / static_cast<float>(pixGetWidth(scaled.get()));
    const float to_y =
        static_cast<float>(image.height) / static_cast<float>(pixGetHeight(scaled.get()));

    std::lock_guard lock(mutex_);
    api_.SetImage(scaled.get());
    // A screen at 96 dpi, as scaled.
    api_.SetSourceResolution(static_cast<int>(std::lround(96 * factor)));
    if (api_.Recognize(nullptr) != 0) {
      api_.Clear();
      return Error{std::string("text recognition failed")};
    }
    OcrResult result;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    std::string line;
    if (it) {
      do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!text || text[0] == '\0') continue;
        std::string word(text.get());
        if (std::all_of(word.begin(), word.end(), [](unsigned char c) { return c <= ' '; })) {
          continue;
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!it->BoundingBox(tesseract::RIL_WORD, &x0, &y0, &x1, &y1)) continue;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !line.empty()) {
          result.text += (result.text.empty() ? "" : "\n") + line;
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        result.words.push_back(
            OcrWord{std::move(word), x0 * to_x, y0 * to_y, (x1 - x0) * to_x, (y1 - y0) * to_y});
      } while (it->Next(tesseract::RIL_WORD));
    }
    if (!line.empty()) result.text += (result.text.empty() ? "" : "\n") + line;
    api_.Clear();
    return result;
  }

 private:
  std::vector<std::string> languages_;
  std::mutex mutex_;
  tesseract::TessBaseAPI api_;
};

}  // namespace

OcrEngineResult make_tesseract_engine(std::vector<std::string> languages,
                                      const std::filesystem::path& tessdata) {
  auto engine = std::make_unique<TesseractEngine>(std::move(languages));
  if (std::string error = engine->init(tessdata); !error.empty()) return Error{error};
  return engine;
}

OcrEngineResult make_ocr_engine_for_user() {
  const std::filesystem::path folder = tessdata_folder(std::getenv("TESSDATA_PREFIX"));
  const std::string locale =
      messages_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  return make_tesseract_engine(recognition_languages(locale, installed_languages(folder)), folder);
}

}  // namespace lumaquill::platform
