/*
 * Keeps FFmpeg from running twice over the same file content, even when several threads ask at
 * once. Answers are keyed by what fstat reports on an open descriptor, not by path, so a rewritten
 * or replaced file counts as a new one. A caller that gets nothing from `begin` becomes the file's
 * prober, runs FFmpeg without holding `mutex_`, and hands the outcome to `end`, which wakes the
 * waiting callers.
 */
#include "editor/video_probe_cache.h"

#include <sys/stat.h>

#include <algorithm>

#include "editor/video_probe.h"

namespace lumaquill::editor {

namespace {

// Folds both fields into one integer that compares directly: 2 s and 5 ns become 2'000'000'005.
std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> file_identity(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size),
                      nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<VideoInfo> VideoProbeCache::find(const FileIdentity& file) const {
  std::lock_guard lock(mutex_);
  return find_locked(file);
}

void VideoProbeCache::store(const FileIdentity& file, const VideoInfo& info) {
  std::lock_guard lock(mutex_);
  store_locked(file, info);
}

std::optional<VideoInfo> VideoProbeCache::begin(const FileIdentity& file) {
  std::unique_lock lock(mutex_);
  // The other caller's FFmpeg run has its own time limit, so this wait ends.
  probed_.wait(lock,
               [&] { return std::find(probing_.begin(), probing_.end(), file) == probing_.end(); });
  if (auto kept = find_locked(file)) return kept;
  // The lookup and this mark happen under one lock, so two callers cannot both become the prober.
  // After a probe that kept nothing, one woken waiter gets here and the rest go on waiting for it.
  probing_.push_back(file);
  return std::nullopt;
}

void VideoProbeCache::end(const FileIdentity& file, const VideoInfo* found) {
  {
    std::lock_guard lock(mutex_);
    std::erase(probing_, file);
    if (found != nullptr) store_locked(file, *found);
  }
  // Callers waiting for different files share this condition variable, so waking just one might
  // pick a caller whose file is still being probed.
  probed_.notify_all();
}

std::optional<VideoInfo> VideoProbeCache::find_locked(const FileIdentity& file) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const auto& entry) { return entry.first == file; });
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void VideoProbeCache::store_locked(const FileIdentity& file, const VideoInfo& info) {
  // Removing the old entry first keeps one entry per file and moves a renewed one to the back.
  // Lookups do not reorder, so the entry stored longest ago is dropped, not the least used.
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == file; });
  if (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.emplace_back(file, info);
}

Result<VideoInfo> probe_video_info_cached(VideoProbeCache* cache,
                                          const platform::ProgramLookup& ffmpeg,
                                          const std::string& path, int fd) {
  const auto identity = cache != nullptr ? file_identity(fd) : std::nullopt;
  if (!identity) return probe_video_info(ffmpeg, path);
  if (auto kept = cache->begin(*identity)) return *kept;
  auto info = probe_video_info(ffmpeg, path);
  // A file written while FFmpeg read it is not the file that was looked at before.
  const bool same = info && file_identity(fd) == identity;
  // A failed probe must come through here too, or its mark would stay and later callers for this
  // file would wait without end. When the file changed meanwhile, the caller still gets `info`,
  // but it is not kept.
  cache->end(*identity, same ? &*info : nullptr);
  return info;
}

}  // namespace lumaquill::editor
