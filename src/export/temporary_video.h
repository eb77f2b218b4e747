#pragma once

// The names of the videos an export renders before the core finishes them: only a file so
// named may be removed at the page's word when a render is cancelled or fails.

#include <string_view>

namespace lumaquill::exporting {

// "<stem>_temp_video_<mark>.mp4" or ".webm" (mark: letters and digits), or "<stem>_temp_gif.mp4";
// extensions in any letter case.
bool is_export_temporary_video(std::string_view file_name);

}  // namespace lumaquill::exporting
