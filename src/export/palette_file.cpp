/*
 * Claims a palette name by creating its file, and unlinks that file when the owning object is
 * destroyed.
 */
#include "export/palette_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "base/unique_fd.h"

namespace lumaquill::exporting {

Result<PaletteFile> PaletteFile::reserve(const std::filesystem::path& folder, std::int64_t ms) {
  const std::string stem = "lumaquill_palette_" + std::to_string(ms);
  for (int k = 0; k < 1000; ++k) {
    const auto path = folder / (stem + (k == 0 ? "" : "_" + std::to_string(k)) + ".png");
    // O_EXCL joins the check and the creation in one step, so two exports cannot both get a name.
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.ok()) return PaletteFile(path);
    if (errno != EEXIST) {
      return Error{"Cannot make the palette file: " + std::system_category().message(errno)};
    }
  }
  return Error{"Cannot make the palette file: too many exports at once"};
}

// Emptying the source's path keeps its destructor from unlinking the file now owned here.
PaletteFile::PaletteFile(PaletteFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PaletteFile::~PaletteFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace lumaquill::exporting
