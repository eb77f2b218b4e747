/*
 * Judges file names by their text alone, without touching the disk. A save checks its asset and
 * manifest names here before making anything, and the prune asks about each file its keep list
 * does not hold.
 */
#include "editor/project_names.h"

#include <string>

namespace lumaquill::editor {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool is_safe_asset_name(std::string_view name) {
  // Two dots are refused anywhere, so "a..b.wav" fails as well as "../b.wav".
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
  // With no "/" at all, nothing here can be absolute.
}

bool is_safe_manifest_name(std::string_view name) {
  return is_safe_asset_name(name) && ascii_lower(name).ends_with(".lqp");
}

PruneRule prune_rule(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // Tested before the generated shapes, which two of these names also fit: "vo_mix.wav" would
  // otherwise pass the "vo_" and ".wav" test and come out Deletable.
  if (lower == "vo_mix.wav" || lower == "card_mix.wav" || lower == "project.json" ||
      lower.ends_with(".lqp")) {
    return PruneRule::Protected;
  }
  const bool generated = lower.starts_with("card_") ||
                         (lower.starts_with("vo_") && lower.ends_with(".wav")) ||
                         lower == "tracking.json" || lower.starts_with("video.") ||
                         lower.starts_with("audio_sys.") || lower.starts_with("audio_mic.") ||
                         lower.starts_with("webcam.") || lower.starts_with("music.");
  return generated ? PruneRule::Deletable : PruneRule::Other;
}

}  // namespace lumaquill::editor
