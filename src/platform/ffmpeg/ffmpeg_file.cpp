#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::platform {

std::string ffmpeg_file_argument(const std::filesystem::path& path) {
  return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace lumaquill::platform
