#include "shell/web/web_process_environment.h"

#include <cstdlib>
#include <string_view>

namespace lumaquill::shell {
namespace {

// The names this process gave a value of its own, so that its children can leave them out. Kept
// in the environment itself, beside them: whoever reads the environment reads this too.
constexpr const char* kAddedNames = "LQ_WEB_PROCESS_SETTINGS";
constexpr const char* kRanksName = "GST_PLUGIN_FEATURE_RANK";
// x264enc ignores bitrate and key-frame requests in this engine build, and AV1 encoding aborts
// the web process.
constexpr std::string_view kRanks = "x264enc:NONE,av1enc:NONE";

struct Setting {
  const char* name;
  const char* value;
};

// The DMA-BUF renderer costs memory and start-up time and gains nothing here.
//
// Every media element's sound goes to one mixing pipeline, the only one that talks to
// PulseAudio, and each element's pipeline runs on the system clock. With a PulseAudio sink of
// its own, an element ran on that sink's clock: on a loaded machine the streams of the editor's
// video and sound rows filled up to a minute of buffer while their clocks stood still, freezing
// the picture and the rows.
//
// The web processes keep the blocks they free: an export's frames pass through picture-sized
// buffers the engine allocates and frees every frame, and glibc's default gave each back to the
// kernel and faulted it in again (page faults and TLB shoot-downs were most of an export's time).
// Two arenas: glibc gives each new thread an arena of its own up to eight per CPU of the machine,
// and every editor session's media pipelines start threads, so the free blocks each kept stayed
// spread over ever more arenas (11 MiB more in the web process after each session closed;
// 0.7 MiB with two, and no export slower).
constexpr Setting kSettings[] = {
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_GST_ENABLE_AUDIO_MIXER", "1"},
    {"GLIBC_TUNABLES",
     "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=2147483648:"
     "glibc.malloc.top_pad=134217728:glibc.malloc.arena_max=2"},
};

bool listed(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

void tune_web_process_environment() {
  std::string added;
  const auto note = [&added](const char* name) {
    if (!added.empty()) added += ',';
    added += name;
  };
  const char* ranks = std::getenv(kRanksName);
  if (ranks != nullptr && *ranks != '\0') {
    setenv(kRanksName, (std::string(ranks) + "," + std::string(kRanks)).c_str(), 1);
  } else {
    setenv(kRanksName, std::string(kRanks).c_str(), 1);
    note(kRanksName);
  }
  for (const Setting& s : kSettings) {
    if (std::getenv(s.name) != nullptr) continue;
    setenv(s.name, s.value, 1);
    note(s.name);
  }
  setenv(kAddedNames, added.c_str(), 1);
}

std::vector<std::string> without_web_process_settings(const char* const* env) {
  const std::string marker = std::string(kAddedNames) + "=";
  std::string_view added;
  for (const char* const* e = env; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with(marker))
      added = std::string_view(*e).substr(marker.size());
  }
  const std::string ranks_suffix = "," + std::string(kRanks);
  std::vector<std::string> out;
  for (const char* const* e = env; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == kAddedNames || listed(added, name)) continue;
    if (name == kRanksName && entry.ends_with(ranks_suffix)) {
      out.emplace_back(entry.substr(0, entry.size() - ranks_suffix.size()));
      continue;
    }
    out.emplace_back(entry);
  }
  return out;
}

}  // namespace lumaquill::shell
