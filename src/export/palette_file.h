#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace lumaquill::exporting {

// The palette of one GIF export: "lumaquill_palette_" + `ms` + ".png" in `folder`, or with "_1",
// "_2", ... before ".png" when that name is taken. The file is made empty at once, so that no
// other export (of this process or another, in the same millisecond) takes its name; it is
// removed when this goes.
class PaletteFile {
 public:
  static Result<PaletteFile> reserve(const std::filesystem::path& folder, std::int64_t ms);

  PaletteFile(PaletteFile&& other) noexcept;
  PaletteFile(const PaletteFile&) = delete;
  PaletteFile& operator=(const PaletteFile&) = delete;
  PaletteFile& operator=(PaletteFile&&) = delete;
  ~PaletteFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PaletteFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace lumaquill::exporting
