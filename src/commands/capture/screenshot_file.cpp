/*
 * Saves picture bytes under a time-stamped name without overwriting an existing file.
 * write_screenshot holds the folder open, tries names until an exclusive create succeeds, checks
 * where the file landed, then writes and closes it. Its failure paths run Undo, which relies on
 * the descriptor and file name recorded along the way.
 */
#include "commands/capture/screenshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/files/fs_scope.h"
#include "platform/files/path_walk.h"
#include "platform/files/protected_paths.h"
#include "platform/files/scoped_folder.h"
#include "platform/folders/known_folders.h"

namespace lumaquill::commands::capture {
namespace {

// Far beyond any burst of screenshots in one second; a bound keeps a broken folder from
// looping forever.
constexpr int kMaxCopies = 10000;

namespace fs = std::filesystem;

std::string path_error(const fs::path& path, int error) {
  return path.string() + ": " + std::generic_category().message(error);
}

// Undoes a save that failed: the file it made, then the folders it made, innermost first.
struct Undo {
  std::vector<platform::MadeFolder> folders;
  // Borrowed from the opened folder, which must still be open when run() is called.
  int folder_fd = -1;
  std::string file;
  void run() {
    if (!file.empty()) ::unlinkat(folder_fd, file.c_str(), 0);
    platform::remove_made(folders);
  }
};

// The folder the picture goes in, made with its missing parents and held open, within the file
// commands' deny list (key folders, the autostart folder); or the error text.
std::variant<platform::Walked, std::string> open_folder(const platform::PathScope& scope,
                                                        const fs::path& folder, Undo& undo) {
  auto opened = platform::open_folder_in_scope(scope, folder, &undo.folders);
  if (const auto* failure = std::get_if<platform::FolderFailure>(&opened)) {
    // Error 0 marks a refusal by the scope, so there is no system message to give.
    if (failure->error == 0) return "forbidden path: " + folder.string();
    return path_error(folder, failure->error);
  }
  return std::move(std::get<platform::Walked>(opened));
}

}  // namespace

std::string screenshot_file_name(const std::tm& local, int copy) {
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  std::string name = std::string("Lumaquill_") + stamp;
  // For a stamp ending in 09, copy 1 ends in "-09.png" and copy 2 in "-09 (2).png".
  if (copy > 1) name += " (" + std::to_string(copy) + ")";
  return name + ".png";
}

std::filesystem::path default_screenshot_folder() {
  return platform::known_folder(platform::KnownFolder::Pictures) / "Lumaquill";
}

Result<std::filesystem::path> write_screenshot(std::span<const std::uint8_t> bytes,
                                               const std::filesystem::path& folder,
                                               const std::tm& local) {
  const platform::PathScope scope({"**"}, platform::protected_path_patterns());
  Undo undo;
  auto opened = open_folder(scope, folder, undo);
  if (auto* error = std::get_if<std::string>(&opened)) {
    undo.run();
    return Error{std::move(*error)};
  }
  const platform::Walked& at = std::get<platform::Walked>(opened);
  undo.folder_fd = at.entry.get();
  for (int copy = 1; copy <= kMaxCopies; ++copy) {
    const std::string name = screenshot_file_name(local, copy);
    const fs::path path = folder / name;
    // O_EXCL makes the existence check and the creation one step. The name is resolved against the
    // held descriptor, so renaming the folder meanwhile does not redirect the file.
    UniqueFd fd(::openat(at.entry.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.ok()) {
      if (errno == EEXIST) continue;
      // Saved first, because the calls made by undo can overwrite errno.
      const int error = errno;
      undo.run();
      return Error{path_error(path, error)};
    }
    // Set only after the create succeeds, so undo cannot delete a picture that was already there.
    undo.file = name;
    if (!platform::admits(scope, at.path() / name, platform::descriptor_path(fd.get()))) {
      undo.run();
      return Error{"forbidden path: " + folder.string()};
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno, hence EIO.
        const int error = n < 0 ? errno : EIO;
        undo.run();  // no half-written picture left behind
        return Error{path_error(path, error)};
      }
      // A write may be partial: if 6 of 10 bytes go out, the next starts at offset 6 with 4 left.
      done += static_cast<std::size_t>(n);
    }
    // Closing can report a delayed write error, so its result counts. release() gives up ownership
    // first, which prevents a second close by the destructor.
    if (::close(fd.release()) != 0) {
      const int error = errno;
      undo.run();
      return Error{path_error(path, error)};
    }
    return path;
  }
  // Every name was taken and `file` is still empty, so only folders can be removed.
  undo.run();
  return Error{std::string("too many screenshots with the same name")};
}

}  // namespace lumaquill::commands::capture
