/*
 * Recognises export temporaries by name and, separately, keeps a bounded list of the ones made in
 * this run so that removal goes by identity. The name test is a free function that holds no state
 * and takes no part in removal. A made file is recorded with add, and a later lookup rebuilds the
 * same device, inode and path triple from the file and searches for it. The mutex guards the list
 * in each of these methods.
 */
#include "export/temporary_video.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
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
  // The suffix is 13 characters long, so a longer name has a stem of at least one.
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
  // The last marker counts, so a stem may contain it too: "a_temp_video_b_temp_video_7.mp4" has
  // the mark "7".
  const auto at = rest.rfind(kMarker);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view mark = rest.substr(at + kMarker.size());
  return !mark.empty() && std::all_of(mark.begin(), mark.end(),
                                      [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace lumaquill::exporting

namespace lumaquill::exporting {

void TemporaryVideos::add(Made made) {
  std::lock_guard lock(mutex_);
  // Dropping an equal entry first moves it to the newest place and keeps a repeat from pushing out
  // another file when the list is full.
  std::erase(made_, made);
  if (made_.size() == kMost) made_.pop_front();
  made_.push_back(std::move(made));
}

TemporaryVideos::Made TemporaryVideos::made_of(const platform::RemovableFile& file) {
  return {file.device(), file.inode(), file.path()};
}

bool TemporaryVideos::holds(const platform::RemovableFile& file) const {
  std::lock_guard lock(mutex_);
  return std::find(made_.begin(), made_.end(), made_of(file)) != made_.end();
}

std::optional<int> TemporaryVideos::remove_if_made_here(const platform::RemovableFile& file) {
  std::lock_guard lock(mutex_);
  const auto at = std::find(made_.begin(), made_.end(), made_of(file));
  if (at == made_.end()) return std::nullopt;
  const int failed = file.remove();
  // Gone, or another file has its name now: either way this entry names nothing of ours.
  if (failed == 0 || failed == ENOENT || failed == ESTALE) made_.erase(at);
  return failed;
}

}  // namespace lumaquill::exporting
