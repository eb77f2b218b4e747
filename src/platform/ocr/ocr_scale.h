#pragma once

#include <cstdint>
#include <string>

namespace lumaquill::platform {

// A recognition's answer is awaited by the page, and the engine's time grows faster than the
// picture: on a screen full of 13-pixel text it took 5 s of CPU for
// 1920x1080, 48 s for 3840x2160 and 12 minutes for 7680x4320. So pictures above this many pixels
// are refused before they are decoded. 40 million holds an 8K screen (33 million) with room to
// spare, and its decoded pixels (160 MB) stay affordable.
inline constexpr std::uint64_t kMaxOcrPixels = 40'000'000;

// Recognised pictures are at most this large: as large as the enlargement of small pictures
// makes them (4.5 million pixels, doubled in each direction). Larger ones are reduced to it.
inline constexpr std::uint64_t kMaxRecognisedPixels = 18'000'000;

// Tesseract refuses pictures with a side above this.
inline constexpr std::uint32_t kMaxRecognisedSide = 32767;

// Why a picture of this size is not recognised, or empty when it is.
std::string ocr_size_problem(std::uint32_t width, std::uint32_t height);

// The factor a picture is scaled by for recognition. Screen text is small (an x-height of 5 to
// 8 pixels at 96 dpi) while Tesseract's models read best at print sizes, so small pictures are
// enlarged (3x up to 1 million pixels, 2x up to 4.5 million); big ones less, so that a 4K
// screenshot stays affordable, and very large ones are reduced to kMaxRecognisedPixels. No side
// exceeds kMaxRecognisedSide.
double recognition_scale(std::uint32_t width, std::uint32_t height);

}  // namespace lumaquill::platform
