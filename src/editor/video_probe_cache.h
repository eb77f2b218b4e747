#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "editor/video_info.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::editor {

// What tells one content of a file from another for a probe's answer: a recording still being
// written changes its size and times with each write, a file put in its place its inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open file `fd`; nothing when it cannot be read.
std::optional<FileIdentity> file_identity(int fd);

// The probes of the last few files, so that an opening's thumbnails do not run FFmpeg over a
// file the page has just had probed. Only answers are kept, never errors. Any thread.
class VideoProbeCache {
 public:
  static constexpr std::size_t kCapacity = 16;

  std::optional<VideoInfo> find(const FileIdentity& file) const;
  // Keeps `info` for `file`, the oldest entry making room.
  void store(const FileIdentity& file, const VideoInfo& info);

  // The kept answer for `file`, waiting first while another caller probes it; nothing when the
  // caller is to probe it now, and then it must call `end` with what it found.
  std::optional<VideoInfo> begin(const FileIdentity& file);
  void end(const FileIdentity& file, const VideoInfo* found);

 private:
  std::optional<VideoInfo> find_locked(const FileIdentity& file) const;
  void store_locked(const FileIdentity& file, const VideoInfo& info);

  mutable std::mutex mutex_;
  std::condition_variable probed_;
  std::deque<std::pair<FileIdentity, VideoInfo>> entries_;  // oldest first
  std::vector<FileIdentity> probing_;
};

// How a video is probed: FFmpeg's run over `path`, or a kept answer.
using VideoProber = std::function<Result<VideoInfo>(const std::string& path)>;

// probe_video_info through `cache` for the file open as `fd` (held as `path`); with no cache or
// no identity, FFmpeg runs every time.
Result<VideoInfo> probe_video_info_cached(VideoProbeCache* cache,
                                          const platform::ProgramLookup& ffmpeg,
                                          const std::string& path, int fd);

}  // namespace lumaquill::editor
