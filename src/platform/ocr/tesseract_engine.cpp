/*
 * Recognises text in pictures with a Tesseract library that is opened at run time. Building an
 * engine looks up the C functions, creates a handle and loads the languages; an engine whose
 * loading failed is not handed out. Each recognition checks the picture, scales it, turns it grey
 * and passes it to the one shared handle, then walks the found words to build both the text and
 * the boxes. Preparing the pixels happens outside the lock, while everything that touches the
 * handle in a recognition happens under it.
 */
#include <dlfcn.h>
#include <tesseract/capi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/image/resampler.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/ocr/ocr_languages.h"
#include "platform/ocr/ocr_scale.h"

namespace lumaquill::platform {
namespace {

// Tesseract and the two dozen libraries under it (Leptonica, libarchive, libcurl and theirs) are
// opened when text is first recognised, not linked: loading them at every start cost the
// program some 30 ms before its first window. Its C interface is what is looked up.
constexpr const char* kTesseractLibrary = "libtesseract.so.5";

// decltype takes each signature from the header without referring to the function itself, so
// nothing needs linking. A call added here also needs its find line in open_tesseract, or it stays
// null.
struct TesseractCalls {
  decltype(&TessBaseAPICreate) create = nullptr;
  decltype(&TessBaseAPIDelete) destroy = nullptr;
  decltype(&TessBaseAPIEnd) end = nullptr;
  decltype(&TessBaseAPISetVariable) set_variable = nullptr;
  decltype(&TessBaseAPIInit2) init = nullptr;
  decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode = nullptr;
  decltype(&TessBaseAPISetImage) set_image = nullptr;
  decltype(&TessBaseAPISetSourceResolution) set_source_resolution = nullptr;
  decltype(&TessBaseAPIRecognize) recognize = nullptr;
  decltype(&TessBaseAPIClear) clear = nullptr;
  decltype(&TessBaseAPIGetIterator) get_iterator = nullptr;
  decltype(&TessResultIteratorDelete) delete_iterator = nullptr;
  decltype(&TessResultIteratorNext) next = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) utf8_text = nullptr;
  decltype(&TessResultIteratorGetPageIterator) page_iterator = nullptr;
  decltype(&TessPageIteratorBoundingBox) bounding_box = nullptr;
  decltype(&TessPageIteratorIsAtBeginningOf) is_at_beginning_of = nullptr;
  decltype(&TessDeleteText) delete_text = nullptr;
};

// The library stays loaded for the life of the process once opened: it starts threads of its
// own (OpenMP) that must not outlive its code.
Result<TesseractCalls> open_tesseract() {
  // RTLD_NOW resolves function symbols at once, so an incomplete installation shows up here as an
  // error and not in the middle of a recognition.
  void* library = dlopen(kTesseractLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    const char* why = dlerror();
    return Error{std::string("text recognition is not available: cannot load ") +
                 kTesseractLibrary + ": " + (why ? why : "unknown error")};
  }
  TesseractCalls calls;
  std::string missing;
  // Keeps the first missing name for the message and goes on. Success therefore means that every
  // pointer looked up is set, and callers need not test them.
  const auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    if (slot == nullptr && missing.empty()) missing = name;
  };
  find(calls.create, "TessBaseAPICreate");
  find(calls.destroy, "TessBaseAPIDelete");
  find(calls.end, "TessBaseAPIEnd");
  find(calls.set_variable, "TessBaseAPISetVariable");
  find(calls.init, "TessBaseAPIInit2");
  find(calls.set_page_seg_mode, "TessBaseAPISetPageSegMode");
  find(calls.set_image, "TessBaseAPISetImage");
  find(calls.set_source_resolution, "TessBaseAPISetSourceResolution");
  find(calls.recognize, "TessBaseAPIRecognize");
  find(calls.clear, "TessBaseAPIClear");
  find(calls.get_iterator, "TessBaseAPIGetIterator");
  find(calls.delete_iterator, "TessResultIteratorDelete");
  find(calls.next, "TessResultIteratorNext");
  find(calls.utf8_text, "TessResultIteratorGetUTF8Text");
  find(calls.page_iterator, "TessResultIteratorGetPageIterator");
  find(calls.bounding_box, "TessPageIteratorBoundingBox");
  find(calls.is_at_beginning_of, "TessPageIteratorIsAtBeginningOf");
  find(calls.delete_text, "TessDeleteText");
  if (!missing.empty()) {
    return Error{std::string("text recognition is not available: ") + kTesseractLibrary +
                 " has no " + missing};
  }
  return calls;
}

// One byte a pixel, the grey level of the picture composed over white: transparent areas read
// as paper.
std::vector<std::uint8_t> grey_pixels(const Image& image) {
  // Reads width x height x 4 bytes without a check of its own; recognize compares the caller's
  // buffer with the picture size beforehand.
  std::vector<std::uint8_t> grey(std::size_t{image.width} * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.rgba.data() + std::size_t{y} * image.width * 4;
    std::uint8_t* line = grey.data() + std::size_t{y} * image.width;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = src + x * 4;
      // The weights add up to 256, so the shift by 8 maps white to exactly 255.
      const unsigned luma = (p[0] * 77u + p[1] * 150u + p[2] * 29u) >> 8;
      const unsigned a = p[3];
      // The 127 rounds the division to the nearest level. Alpha 0 gives 255 whatever the colour;
      // black at alpha 128 gives (255 * 127 + 127) / 255 = 127.
      line[x] = static_cast<std::uint8_t>((luma * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
  return grey;
}

// One handle with its languages. After construction init has to succeed once before recognize may
// be called, as recognize does not test the handle.
class TesseractEngine final : public OcrEngine {
 public:
  TesseractEngine(TesseractCalls calls, std::vector<std::string> languages)
      : tess_(calls), languages_(std::move(languages)), api_(tess_.create()) {}
  ~TesseractEngine() override {
    if (api_ == nullptr) return;
    tess_.end(api_);
    tess_.destroy(api_);
  }

  // Returns an empty string on success, else the message for the user.
  std::string init(const std::filesystem::path& tessdata) {
    if (api_ == nullptr) return "text recognition is not available: Tesseract could not start";
    std::string joined;
    // Tesseract takes several languages as one string, here "deu+eng", in the order of the list.
    for (const auto& l : languages_) joined += (joined.empty() ? "" : "+") + l;
    // Tesseract writes progress and warnings to standard error unless told otherwise.
    tess_.set_variable(api_, "debug_file", "/dev/null");
    if (tess_.init(api_, tessdata.c_str(), joined.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      return "text recognition is not available: cannot load the Tesseract language data '" +
             joined + "' from " + tessdata.string();
    }
    // Automatic layout analysis keeps the lines of a text in reading order; sparse-text mode
    // loses that and finds little more on screens.
    tess_.set_page_seg_mode(api_, tesseract::PSM_AUTO);
    return {};
  }

  const std::vector<std::string>& languages() const override { return languages_; }

  OcrOutcome recognize(const Image& image) override {
    // An empty picture is no error: it holds no words. Leaving here also keeps zero sides out of
    // the divisions below.
    if (image.width == 0 || image.height == 0) return OcrResult{};
    if (image.rgba.size() < image.byte_size()) {
      return Error{std::string("text recognition: the pixel buffer is smaller than the picture")};
    }
    // Comes before scaling, so an oversized picture costs no resize.
    if (std::string problem = ocr_size_problem(image.width, image.height); !problem.empty()) {
      return Error{problem};
    }
    const double factor = recognition_scale(image.width, image.height);
    // Lanczos keeps the enlarged glyph edges sharp, where linear interpolation blurs the
    // strokes of small text together.
    std::vector<std::uint8_t> grey;
    std::uint32_t width = image.width, height = image.height;
    // The exact comparison works because an unscaled picture gets the literal 1, not a computed
    // value near it.
    if (factor == 1) {
      grey = grey_pixels(image);
    } else {
      // A picture of 1280x720 has factor 3 and becomes 3840 wide. Very narrow ones could round to
      // 0 when reduced, hence the lower bound of 1.
      const auto scaled_width =
          std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(image.width * factor)));
      auto resized = resize_to_width(image, scaled_width);
      if (!resized) return Error{"text recognition: " + resized.error()};
      const Image& picture = *resized;
      // A height of 0 would make the division for to_y below meaningless.
      if (picture.height == 0) return OcrResult{};
      grey = grey_pixels(picture);
      width = picture.width;
      height = picture.height;
    }
    // Boxes are found in the scaled picture and given back in the caller's pixels.
    const float to_x = static_cast<float>(image.width) / static_cast<float>(width);
    // Each axis has its own factor, taken from the real sizes, because rounding can make the two
    // differ slightly. With a picture enlarged 3x, a box at 300 comes back as 100.
    const float to_y = static_cast<float>(image.height) / static_cast<float>(height);

    // The handle holds one picture and its results at a time, so the lock stays until the words
    // are read and cleared.
    std::lock_guard lock(mutex_);
    // One byte a pixel and width bytes a line: grey_pixels leaves no padding between lines.
    tess_.set_image(api_, grey.data(), static_cast<int>(width), static_cast<int>(height), 1,
                    static_cast<int>(width));
    // A screen at 96 dpi, as scaled.
    tess_.set_source_resolution(api_, static_cast<int>(std::lround(96 * factor)));
    if (tess_.recognize(api_, nullptr) != 0) {
      // Drops the failed picture, so that the next call starts from an empty handle; the loaded
      // languages stay.
      tess_.clear(api_);
      return Error{std::string("text recognition failed")};
    }
    OcrResult result;
    // The deleter goes through the looked-up pointer, as the function is not linked, and frees the
    // iterator on every way out of the function.
    const auto drop_iterator = [this](TessResultIterator* it) { tess_.delete_iterator(it); };
    std::unique_ptr<TessResultIterator, decltype(drop_iterator)> it(tess_.get_iterator(api_),
                                                                    drop_iterator);
    std::string line;
    if (it) {
      const TessPageIterator* page = tess_.page_iterator(it.get());
      do {
        char* text = tess_.utf8_text(it.get(), tesseract::RIL_WORD);
        // In a do-while loop, continue jumps to the condition, so the iterator still moves on and
        // a skipped word cannot hang the loop.
        if (text == nullptr) continue;
        std::string word(text);
        // The text belongs to the library and must go back through its own function; the copy
        // above is what is used from here on.
        tess_.delete_text(text);
        // Without unsigned char, the bytes of non-ASCII UTF-8 letters could be negative and pass
        // for blanks.
        if (word.empty() ||
            std::all_of(word.begin(), word.end(), [](unsigned char c) { return c <= ' '; })) {
          continue;
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!tess_.bounding_box(page, tesseract::RIL_WORD, &x0, &y0, &x1, &y1)) continue;
        // A word that opens a new line first moves the finished one to the result: "Save", "as"
        // and then "Open" on the next line give "Save as", a line feed and "Open". The very first
        // word finds nothing to move.
        if (tess_.is_at_beginning_of(page, tesseract::RIL_TEXTLINE) && !line.empty()) {
          result.text += (result.text.empty() ? "" : "\n") + line;
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Moves the word away, so it has to come after the word was added to the line. The corners
        // x0 and x1 become a position and a width in the caller's pixels.
        result.words.push_back(
            OcrWord{std::move(word), x0 * to_x, y0 * to_y, (x1 - x0) * to_x, (y1 - y0) * to_y});
      } while (tess_.next(it.get(), tesseract::RIL_WORD));
    }
    // No further line start follows the last line, so it is added here.
    if (!line.empty()) result.text += (result.text.empty() ? "" : "\n") + line;
    tess_.clear(api_);
    return result;
  }

 private:
  // Has to be declared before api_: members are initialised in this order, and api_ is made by
  // calling through the table.
  const TesseractCalls tess_;
  std::vector<std::string> languages_;
  std::mutex mutex_;
  // Owned; null when the library could not create it, which init reports and the destructor allows
  // for.
  TessBaseAPI* api_;
};

}  // namespace

OcrEngineResult make_tesseract_engine(std::vector<std::string> languages,
                                      const std::filesystem::path& tessdata) {
  auto calls = open_tesseract();
  if (!calls) return Error{std::move(calls).error()};
  auto engine = std::make_unique<TesseractEngine>(*calls, std::move(languages));
  // When loading fails, the engine is dropped here and its destructor releases the handle.
  if (std::string error = engine->init(tessdata); !error.empty()) return Error{error};
  return engine;
}

// One folder serves both the listing and the loading, so a language is chosen only where its data
// will be read. With LANG "de_DE.UTF-8", no other locale variable set and deu.traineddata in the
// folder, the engine gets "deu" and "eng".
OcrEngineResult make_ocr_engine_for_user() {
  const std::filesystem::path folder = tessdata_folder(std::getenv("TESSDATA_PREFIX"));
  const std::string locale =
      messages_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  return make_tesseract_engine(recognition_languages(locale, installed_languages(folder)), folder);
}

}  // namespace lumaquill::platform
