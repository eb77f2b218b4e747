#include "export/temporary_video.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace lumaquill::exporting {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

bool is_export_temporary_video(std::string_view file_name) {
  const std::string name = lower(file_name);
  if (ends_with(name, "_temp_gif.mp4")) return name.size() > 13;
  std::string_view rest = name;
  if (ends_with(rest, ".mp4")) {
    rest.remove_suffix(4);
  } else if (ends_with(rest, ".webm")) {
    rest.remove_suffix(5);
  } else {
    return false;
  }
  constexpr std::string_view kMarker = "_temp_video_";
  const auto at = rest.rfind(kMarker);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view mark = rest.substr(at + kMarker.size());
  return !mark.empty() && std::all_of(mark.begin(), mark.end(),
                                      [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace lumaquill::exporting
