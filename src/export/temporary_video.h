#pragma once

// The videos an export renders before the core finishes them. Only a file this program made
// for an export in this run may be removed at the page's word (a render cancelled or failed)
// or once the mix or the GIF is made: known by the identity of the file made, never by its
// name, so that a file of the user's that bears such a name is left as it is.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/files/path_policy.h"

namespace lumaquill::exporting {

// "<stem>_temp_video_<mark>.mp4" or ".webm" (mark: letters and digits), or "<stem>_temp_gif.mp4";
// extensions in any letter case.
bool is_export_temporary_video(std::string_view file_name);

// The temporary videos made in this run (managed state; any thread), each by its device, inode
// and the canonical path it was made at. Bounded: the oldest are forgotten first (and then
// left on disk, never removed by a guess).
class TemporaryVideos {
 public:
  struct Made {
    unsigned long device = 0;
    unsigned long inode = 0;
    std::filesystem::path path;
    bool operator==(const Made&) const = default;
  };
  static constexpr std::size_t kMost = 256;

  void add(Made made);
  bool holds(const platform::RemovableFile& file) const;
  // Removes the file when it is one made here: 0 or the errno of the deletion; nothing when
  // it is not (the file is left as it is).
  std::optional<int> remove_if_made_here(const platform::RemovableFile& file);

 private:
  static Made made_of(const platform::RemovableFile& file);
  mutable std::mutex mutex_;
  std::deque<Made> made_;
};

}  // namespace lumaquill::exporting
