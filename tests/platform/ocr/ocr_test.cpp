/*
 * Compares the functions that pick languages, scale and size limits with tables, and lets a real
 * Tesseract engine read pictures drawn on the spot. For the latter, render has ImageMagick draw
 * one word, typeset pastes the words on a white page and notes each box, and the test holds the
 * engine's words, boxes and text against those notes. Matching goes by index, so typeset must note
 * the words in reading order. The machine needs the convert command and English Tesseract data.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/image/image_decoder.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/ocr/ocr_languages.h"
#include "platform/ocr/ocr_scale.h"

namespace lumaquill::platform {
namespace {

// The locale's own language comes first and English last; English stands alone when it is that
// language or when the data is missing. tesseract_language does not look at installed data: it
// names both Chinese scripts, chosen by country, though neither is in the list.
TEST(OcrLanguagesTest, LocaleGivesTesseractLanguagesThatAreInstalled) {
  const std::vector<std::string> installed = {"deu", "eng", "ita", "osd", "por", "rus", "spa"};
  const struct {
    const char* locale;
    std::vector<std::string> languages;
  } cases[] = {
      {"de_DE.UTF-8", {"deu", "eng"}},
      {"ru_RU.UTF-8@latin", {"rus", "eng"}},
      {"pt_BR", {"por", "eng"}},
      {"es", {"spa", "eng"}},
      {"it_IT.UTF-8", {"ita", "eng"}},
      {"en_GB.UTF-8", {"eng"}},
      {"fr_FR.UTF-8", {"eng"}},  // French data is not installed
      {"C", {"eng"}},
      {"POSIX", {"eng"}},
      {"", {"eng"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recognition_languages(c.locale, installed), c.languages) << c.locale;
  }
  EXPECT_EQ(tesseract_language("zh_TW.UTF-8"), "chi_tra");
  EXPECT_EQ(tesseract_language("zh_CN.UTF-8"), "chi_sim");
  EXPECT_EQ(tesseract_language("xx_YY"), std::nullopt);
}

// The first argument that is neither null nor empty wins, so an empty variable counts as unset;
// with none left the result is an empty string.
TEST(OcrLanguagesTest, MessagesLocaleFollowsPosixPrecedence) {
  EXPECT_EQ(messages_locale("de_DE", "ru_RU", "es_ES"), "de_DE");
  EXPECT_EQ(messages_locale("", "ru_RU", "es_ES"), "ru_RU");
  EXPECT_EQ(messages_locale(nullptr, nullptr, "es_ES"), "es_ES");
  EXPECT_EQ(messages_locale(nullptr, "", nullptr), "");
}

// ImageMagick's rendering of `word`, as a picture.
Image render(const std::string& word, int pointsize) {
  const std::string command = "convert -font DejaVu-Sans -pointsize " + std::to_string(pointsize) +
                              " label:'" + word + "' png:-";
  std::vector<std::uint8_t> bytes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    pclose(pipe);
  }
  auto image = decode_image(bytes);
  // ASSERT macros need a function returning void, so a failed decode is recorded with ADD_FAILURE
  // and the caller goes on with an empty Image.
  if (!image) {
    ADD_FAILURE() << "rendering '" << word << "': " << image.error();
    return {};
  }
  return (*image);
}

struct Placed {
  std::string word;
  float x, y, w, h;
};

// The words side by side on white paper, lines below each other, with where each one went; the
// paper is at least `min_width` x `min_height`.
Image typeset(const std::vector<std::vector<std::string>>& lines, int pointsize,
              std::vector<Placed>* placed, int min_width = 0, int min_height = 0) {
  // At 28 points the gap is 28 and the margin 56 pixels. The last word of a line adds a gap too,
  // so at least 84 pixels stay free on its right.
  const int gap = pointsize, margin = 2 * pointsize;
  std::vector<std::vector<Image>> glyphs;
  int width = 0, height = margin;
  for (const auto& line : lines) {
    glyphs.emplace_back();
    int x = margin, tallest = 0;
    for (const auto& word : line) {
      glyphs.back().push_back(render(word, pointsize));
      x += static_cast<int>(glyphs.back().back().width) + gap;
      tallest = std::max(tallest, static_cast<int>(glyphs.back().back().height));
    }
    width = std::max(width, x + margin);
    height += tallest + pointsize / 2;
  }
  height += margin;
  width = std::max(width, min_width);
  height = std::max(height, min_height);
  Image page{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
             std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
  // This pass must step x and y exactly as the measuring pass above did; if only one of them is
  // changed, rows can be copied past the page's edge or its buffer.
  int y = margin;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    int x = margin, tallest = 0;
    for (std::size_t k = 0; k < lines[l].size(); ++k) {
      const Image& g = glyphs[l][k];
      for (std::uint32_t gy = 0; gy < g.height; ++gy) {
        std::copy_n(&g.rgba[std::size_t{gy} * g.width * 4], g.width * 4,
                    &page.rgba[(std::size_t(y + gy) * width + x) * 4]);
      }
      placed->push_back({lines[l][k], float(x), float(y), float(g.width), float(g.height)});
      x += static_cast<int>(g.width) + gap;
      tallest = std::max(tallest, static_cast<int>(g.height));
    }
    y += tallest + pointsize / 2;
  }
  return page;
}

// How much of box `a` lies inside box `b`.
float covered(const OcrWord& a, const Placed& b) {
  const float w = std::min(a.x + a.width, b.x + b.w) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.h) - std::max(a.y, b.y);
  // Leaving early keeps two negative sides from multiplying to a positive share and an empty box
  // from dividing by zero. The share is of a's own area: a 50x20 box lying 5 pixels beside an
  // equal one gives 45 * 20 / 1000 = 0.9, while a tiny box wholly inside b gives 1.
  if (w <= 0 || h <= 0 || a.width <= 0 || a.height <= 0) return 0;
  return w * h / (a.width * a.height);
}

class TesseractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = make_tesseract_engine({"eng"}, tessdata_folder(std::getenv("TESSDATA_PREFIX")));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use engine
    // without checking it for null.
    ASSERT_TRUE(made.has_value()) << made.error();
    engine = *std::move(made);
  }
  std::unique_ptr<OcrEngine> engine;
};

TEST_F(TesseractTest, FindsEveryWordWhereItIsDrawn) {
  const struct {
    const char* what;
    int pointsize;
    std::vector<std::vector<std::string>> lines;
    int min_width = 0, min_height = 0;
  } cases[] = {
      {"a sentence", 28, {{"The", "quick", "brown", "fox", "jumps", "over", "13", "lazy", "dogs"}}},
      // Small enough that it is only read once enlarged.
      {"8-pixel text on two lines",
       8,
       {{"File", "Edit", "View", "Help"}, {"Saved", "report", "for", "Tuesday", "morning"}}},
      // 28 million pixels: reduced for recognition, the boxes still in the picture's pixels.
      {"a very large picture", 72, {{"Quarterly", "numbers"}, {"look", "good"}}, 7000, 4000},
  };
  for (const auto& c : cases) {
    std::vector<Placed> placed;
    const Image page = typeset(c.lines, c.pointsize, &placed, c.min_width, c.min_height);
    auto outcome = engine->recognize(page);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    const OcrResult& result = (*outcome);
    // Fatal because the loop below indexes result.words by the positions in placed.
    ASSERT_EQ(result.words.size(), placed.size()) << c.what << ": " << result.text;
    std::string expected_text;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(result.words[i].text, placed[i].word) << c.what;
      EXPECT_GT(covered(result.words[i], placed[i]), 0.8f)
          << c.what << ": box of '" << placed[i].word << "' at " << result.words[i].x << ","
          << result.words[i].y << " " << result.words[i].width << "x" << result.words[i].height;
    }
    for (const auto& line : c.lines) {
      std::string joined;
      for (const auto& w : line) joined += (joined.empty() ? "" : " ") + w;
      expected_text += (expected_text.empty() ? "" : "\n") + joined;
    }
    EXPECT_EQ(result.text, expected_text) << c.what;
  }
}

TEST_F(TesseractTest, BlankPictureHasNoText) {
  for (std::uint8_t shade : {std::uint8_t{255}, std::uint8_t{30}}) {
    Image blank{640, 360, std::vector<std::uint8_t>(640 * 360 * 4, shade)};
    // The fill wrote the shade into the alpha bytes too; setting them back to 255 makes the second
    // picture opaque dark grey instead of nearly transparent.
    for (std::size_t i = 3; i < blank.rgba.size(); i += 4) blank.rgba[i] = 255;
    auto outcome = engine->recognize(blank);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ((*outcome).text, "");
    EXPECT_TRUE((*outcome).words.empty());
  }
}

TEST(OcrScaleTest, SmallPicturesAreEnlargedAndVeryLargeOnesReduced) {
  // Up to 18 million pixels the rows fit the largest whole factor, at most 3, that stays within 18
  // million: 1920x1080 tripled would be 18.7 million, so it is doubled. Above that the factor is a
  // square root, for 8000x5000 sqrt(18 / 40) = 0.6708. The strip is bound by its long side
  // instead.
  const struct {
    std::uint32_t w, h;
    double scale;
  } cases[] = {
      {640, 360, 3},         {1000, 1000, 3}, {1920, 1080, 2},
      {3000, 1500, 2},       {3840, 2160, 1}, {4000, 4500, 1},  // 18 million pixels: as they are
      {7680, 4320, 0.7366},                                     // 8K to 18 million pixels
      {8000, 5000, 0.6708},                                     // the largest recognised
      {20000, 2, 1.6384},  // a strip: enlarged as far as Tesseract's sides go
      {40000, 1000, 0.6708},
  };
  for (const auto& c : cases) {
    const double scale = recognition_scale(c.w, c.h);
    EXPECT_NEAR(scale, c.scale, 0.0001) << c.w << "x" << c.h;
    EXPECT_LE(std::max(c.w, c.h) * scale, kMaxRecognisedSide);
  }
}

// The limit itself is allowed: 8000x5000 is exactly 40 million, and one more row is refused. An
// empty string means no objection, which 0x0 gets as well.
TEST(OcrScaleTest, RefusesPicturesAboveFortyMillionPixels) {
  EXPECT_EQ(ocr_size_problem(16384, 16384),
            "the picture is too large for text recognition: 16384x16384 pixels (268 million); "
            "at most 40 million pixels are recognised");
  EXPECT_NE(ocr_size_problem(8000, 5001), "");
  EXPECT_NE(ocr_size_problem(65535, 65535), "");
  EXPECT_EQ(ocr_size_problem(8000, 5000), "");
  EXPECT_EQ(ocr_size_problem(7680, 4320), "");
  EXPECT_EQ(ocr_size_problem(0, 0), "");
}

TEST(TesseractLoadTest, MissingLanguageDataIsAnError) {
  auto made = make_tesseract_engine({"eng"}, "/nonexistent/tessdata");
  ASSERT_TRUE(!made);
  EXPECT_NE(made.error().find("not available"), std::string::npos);
}

}  // namespace
}  // namespace lumaquill::platform
