/*
 * Turns path text into open descriptors, or into a refusal that says why not. An input or a
 * working folder is walked to its end and judged there; an output or a deletion walks only the
 * parent folder and keeps the last name unresolved. Later system calls go through the held folder
 * descriptor plus a single name, so renaming a parent folder does not redirect them. Files that
 * are opened or created are judged a second time by the path the kernel gives for the descriptor.
 * A replacing output is written under a temporary name and takes its final name in commit.
 */
#include "platform/files/path_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/files/protected_paths.h"
#include "platform/files/regular_file.h"

namespace lumaquill::platform {
namespace fs = std::filesystem;
namespace {

using Kind = PathRefusal::Kind;

PathRefusal refused(Kind kind, std::string_view given, std::string_view why) {
  return {kind, std::string(given) + ": " + std::string(why), std::string(why)};
}

// ENOENT alone becomes Missing, so callers can tell an absent file from other failures; the errno
// is kept in `error` for finer cases.
PathRefusal system_refusal(std::string_view given, int error) {
  const Kind kind = error == ENOENT ? Kind::Missing : Kind::System;
  PathRefusal r = refused(kind, given, std::system_category().message(error));
  r.error = error;
  return r;
}

// Leaves `reason` and `error` empty, so nothing in the refusal depends on what is at the path.
PathRefusal forbidden(std::string_view given) {
  return {Kind::Forbidden, "forbidden path: " + std::string(given)};
}

PathRefusal not_absolute(std::string_view given) {
  return {Kind::NotAbsolute, "path must be absolute: " + std::string(given)};
}

// Given text that a command could hand on as a path: absolute, and no NUL that would end the
// name the system sees before the one judged here. Anything else ("-version", "concat:…",
// "http://…", "x/../y" relative) is not a path of ours.
bool is_absolute_text(std::string_view given) {
  return given.starts_with('/') && given.find('\0') == std::string_view::npos;
}

// A walk that did not end: what it reached inside a protected folder is refused the same way
// whatever was there; elsewhere the system's error.
PathRefusal unresolved(const PathScope& scope, const WalkFailure& failure, std::string_view given) {
  // Error 0 means that may_create turned a folder down. Otherwise the scope decides the wording: a
  // missing file in a denied folder reads "forbidden path", while one elsewhere gets the system's
  // "No such file or directory".
  if (failure.error == 0 || !scope.allows_canonical(failure.reached.string())) {
    return forbidden(given);
  }
  return system_refusal(given, failure.error);
}

PathChecked<Walked> walk_in_scope(const PathScope& scope, std::string_view given,
                                  const WalkOptions& options = {}) {
  if (!is_absolute_text(given)) return not_absolute(given);
  auto walked = walk_path(fs::path(given), options);
  if (const auto* failure = std::get_if<WalkFailure>(&walked)) {
    return unresolved(scope, *failure, given);
  }
  // A walk that succeeded has only opened path handles; the scope is asked here, on the place with
  // its links resolved, since the given text may reach a denied folder through a link.
  if (!admits(scope, std::get<Walked>(walked))) return forbidden(given);
  return std::get<Walked>(std::move(walked));
}

bool ends_with_any(std::string_view name, std::span<const std::string_view> extensions) {
  if (extensions.empty()) return true;
  return std::any_of(extensions.begin(), extensions.end(), [name](std::string_view ext) {
    // The name must be longer than the extension, so a file called just ".png" does not count as
    // ending in ".png".
    if (name.size() <= ext.size()) return false;
    const auto tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(), ext.end(), [](char a, char b) {
      // Only ASCII letters are folded, independent of the locale: "A.PNG" matches ".png".
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      return lower(a) == lower(b);
    });
  });
}

std::string extension_text(std::span<const std::string_view> extensions) {
  std::string text;
  for (const auto ext : extensions) text += (text.empty() ? "" : ", ") + std::string(ext);
  return text;
}

// The folder an output goes in, walked and held open, and the output's own name in it, which is
// not resolved: a link there is replaced by the output, never written through.
struct OutputPlace {
  UniqueFd folder;
  fs::path folder_path;
  std::string name;
  fs::path path() const { return folder_path / name; }
};

PathChecked<OutputPlace> output_place(const PathScope& scope, std::string_view given) {
  if (!is_absolute_text(given)) return not_absolute(given);
  const fs::path path(given);
  const std::string name = path.filename().string();
  // "/a/" has an empty last name, and "." or ".." name folders, so none of them can be the name of
  // an output.
  if (name.empty() || name == "." || name == "..") return system_refusal(given, EISDIR);
  auto walked = walk_path(path.parent_path());
  if (const auto* failure = std::get_if<WalkFailure>(&walked)) {
    WalkFailure at_name = *failure;
    // The walk covered the parent only, so the name is added back before the scope judges the
    // failure; patterns are then matched against the full output path.
    at_name.reached /= name;
    return unresolved(scope, at_name, given);
  }
  Walked& w = std::get<Walked>(walked);
  // The walk's entry is the parent folder itself, so its descriptor becomes `folder`. Moving it
  // first does no harm, because path() is built from the stored names.
  OutputPlace place{std::move(w.entry), w.path(), name};
  struct stat st {};
  // The walk accepts a last entry of any type, so a parent that is a plain file is caught here.
  if (::fstat(place.folder.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return system_refusal(given, ENOTDIR);
  }
  std::optional<fs::path> real = descriptor_path(place.folder.get());
  if (real) *real /= name;
  // Both forms carry the output's name, so a deny pattern that fits just this file works as well
  // as one for its folder.
  if (!admits(scope, place.path(), real)) return forbidden(given);
  return place;
}

// What is at the output's name now, not following a link: 0 when nothing is.
int entry_mode(const OutputPlace& place) {
  struct stat st {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<int>(st.st_mode);
}

}  // namespace

// "**" matches every absolute path, "/" included, which leaves the deny list to decide. The
// patterns are fetched and resolved on each call, so a scope kept for long does not follow a later
// change of $HOME.
PathScope command_path_scope() { return PathScope({"**"}, protected_path_patterns()); }

PathChecked<InputFile> open_input(const PathScope& scope, std::string_view given,
                                  std::uint64_t max_bytes) {
  auto walked = walk_in_scope(scope, given);
  if (auto* r = std::get_if<PathRefusal>(&walked)) return std::move(*r);
  const Walked& w = std::get<Walked>(walked);
  struct stat st {};
  // The walk's handle is enough for fstat, so the type is known without opening the file for
  // reading.
  if (::fstat(w.entry.get(), &st) != 0) return system_refusal(given, errno);
  // A pipe or a device is refused before it is opened: opening one can wait or have effects.
  if (auto why = mode_refusal(st.st_mode)) return refused(Kind::NotAFile, given, *why);
  // The name may have changed hands since the check above. O_NOFOLLOW fails on a link put there,
  // O_NONBLOCK keeps a pipe from stalling the open, and O_NOCTTY keeps a terminal from becoming
  // the controlling one.
  UniqueFd fd(::openat(w.folder.get(), w.name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.ok()) return system_refusal(given, errno);
  // Type and size are taken again from the descriptor the caller will read, since the first fstat
  // may have described another file.
  if (::fstat(fd.get(), &st) != 0) return system_refusal(given, errno);
  if (auto why = mode_refusal(st.st_mode)) return refused(Kind::NotAFile, given, *why);
  if (!admits(scope, w.path(), descriptor_path(fd.get()))) return forbidden(given);
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  // A file of exactly max_bytes is still accepted.
  if (size > max_bytes) {
    // The reader's own words for it.
    return refused(Kind::TooLarge, given,
                   read_regular_file<std::string>(fd.get(), max_bytes).error());
  }
  // Reads that follow see the file as a reader expects it: waiting for data, not refusing it.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return InputFile{w.path(), std::move(fd), size};
}

PathChecked<OpenFolder> open_folder(const PathScope& scope, std::string_view given, bool create,
                                    std::size_t max_depth) {
  if (!is_absolute_text(given)) return not_absolute(given);
  const fs::path path = fs::path(given).lexically_normal();
  // Iterating an absolute path yields "/" as its first element, hence the + 1: "/a/b" has three
  // elements and a depth of 2. The normalized path serves only this count; the walk gets the text
  // as given.
  if (static_cast<std::size_t>(std::distance(path.begin(), path.end())) > max_depth + 1) {
    return PathRefusal{Kind::System, "the folder is nested too deep: " + std::string(given)};
  }
  WalkOptions options;
  std::vector<MadeFolder> made;
  if (create) {
    // Runs before each mkdir of the walk, so a folder outside the scope is refused before it
    // exists. The captured scope is used only during this call.
    options.may_create = [&scope](const fs::path& built, const std::optional<fs::path>& real) {
      return admits(scope, built, real);
    };
    options.made = &made;
  }
  auto walked = walk_in_scope(scope, given, options);
  if (auto* r = std::get_if<PathRefusal>(&walked)) {
    // A walk can fail after making some of the parents; `made` lists them even then, because the
    // walk fills it as it goes. On success the list is simply dropped and the folders stay.
    remove_made(made);
    return std::move(*r);
  }
  Walked& w = std::get<Walked>(walked);
  struct stat st {};
  if (::fstat(w.entry.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    remove_made(made);
    return system_refusal(given, ENOTDIR);
  }
  return OpenFolder{w.path(), std::move(w.entry)};
}

RemovableFile::RemovableFile(UniqueFd folder, std::filesystem::path folder_path, std::string name,
                             unsigned long device, unsigned long inode)
    : folder_(std::move(folder)),
      folder_path_(std::move(folder_path)),
      name_(std::move(name)),
      device_(device),
      inode_(inode) {}

int RemovableFile::remove() const {
  // The name may have been given to something else since it was judged.
  struct stat st {};
  if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // Device and inode together identify a file, so another file moved to this name gives ESTALE and
  // is left alone. Changed contents in the same file do not count as a difference.
  if (st.st_dev != device_ || st.st_ino != inode_) return ESTALE;
  // With flags 0 unlinkat removes no directory.
  return ::unlinkat(folder_.get(), name_.c_str(), 0) == 0 ? 0 : errno;
}

PathChecked<RemovableFile> open_for_removal(const PathScope& scope, std::string_view given) {
  auto placed = output_place(scope, given);
  if (auto* r = std::get_if<PathRefusal>(&placed)) return std::move(*r);
  OutputPlace& w = std::get<OutputPlace>(placed);
  struct stat st {};
  // The name is looked at without following a link; the device and inode found here are what
  // remove() compares with later.
  if (::fstatat(w.folder.get(), w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return system_refusal(given, errno);
  }
  if (auto why = mode_refusal(st.st_mode)) return refused(Kind::NotAFile, given, *why);
  return RemovableFile(std::move(w.folder), std::move(w.folder_path), std::move(w.name), st.st_dev,
                       st.st_ino);
}

// The members start out empty, so the assignment finds no partial file of its own to delete.
OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The file this object was writing is dropped first, while folder_ still refers to the folder
    // it is in.
    if (!partial_.empty()) ::unlinkat(folder_.get(), partial_.c_str(), 0);
    folder_ = std::move(other.folder_);
    folder_path_ = std::move(other.folder_path_);
    name_ = std::move(other.name_);
    partial_ = std::move(other.partial_);
    fd_ = std::move(other.fd_);
    // A moved-from string has an unspecified value. Left uncleared, it could make the other
    // object's destructor delete the file that now belongs here.
    other.partial_.clear();
  }
  return *this;
}

OutputFile::~OutputFile() {
  // An empty partial_ means there is nothing to clean up: never created, moved away or committed.
  // The folder descriptor is still open, as members are destroyed after this body.
  if (!partial_.empty()) ::unlinkat(folder_.get(), partial_.c_str(), 0);
}

Result<void> OutputFile::commit() {
  if (partial_.empty()) return Error{"nothing was written"};
  // The descriptor is closed whether or not the rename succeeds, so all writing through fd() must
  // be finished before this call.
  fd_.reset();
  if (::renameat(folder_.get(), partial_.c_str(), folder_.get(), name_.c_str()) != 0) {
    return Error{std::system_category().message(errno)};
  }
  // Cleared only after the rename, so after a failed one the destructor still removes the partial
  // file. A second commit returns the error above.
  partial_.clear();
  return Ok{};
}

PathChecked<OutputFile> create_output(const PathScope& scope, std::string_view given,
                                      std::span<const std::string_view> extensions,
                                      bool may_replace) {
  auto placed = output_place(scope, given);
  if (auto* r = std::get_if<PathRefusal>(&placed)) return std::move(*r);
  OutputPlace& w = std::get<OutputPlace>(placed);
  if (!ends_with_any(w.name, extensions)) {
    return PathRefusal{Kind::NotAFile, "the output must end in " + extension_text(extensions) +
                                           ": " + std::string(given)};
  }
  if (const int mode = entry_mode(w); mode != 0) {
    if (!may_replace) return system_refusal(given, EEXIST);
    // A link is replaced as it stands; anything else but a regular file is not ours to replace.
    if (!S_ISLNK(mode)) {
      if (auto why = mode_refusal(static_cast<unsigned>(mode))) {
        return refused(Kind::NotAFile, given, *why);
      }
    }
  }
  const auto dot = w.name.rfind('.');
  // For "clip.mp4" the first try is ".clip.mp4.partial-<pid>-0.mp4". A name whose only dot comes
  // first, such as ".notes", has no extension to repeat.
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : w.name.substr(dot);
  OutputFile out;
  // A name already taken moves on to the next number, up to 100 tries; any other error ends the
  // search. Setting partial_ ends the loop, so no return lies between that and handing over the
  // folder the destructor needs.
  for (int k = 0; k < 100 && out.partial_.empty(); ++k) {
    std::string partial =
        "." + w.name + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(k) + ext;
    UniqueFd fd(::openat(w.folder.get(), partial.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.ok()) {
      out.partial_ = std::move(partial);
      out.fd_ = std::move(fd);
    } else if (errno != EEXIST) {
      return system_refusal(given, errno);
    }
  }
  if (out.partial_.empty()) return system_refusal(given, EEXIST);
  out.folder_ = std::move(w.folder);
  out.folder_path_ = std::move(w.folder_path);
  out.name_ = std::move(w.name);
  // Judged again on what the open gave: the folder may have moved meanwhile.
  if (!admits(scope, out.writing(), descriptor_path(out.fd_.get()))) return forbidden(given);
  return out;
}

// Has to be called explicitly: the struct has no destructor that does it, so a caller whose write
// fails must do so.
void NewFile::remove() const { ::unlinkat(folder.get(), name.c_str(), 0); }

PathChecked<NewFile> create_new_file(const PathScope& scope, std::string_view given,
                                     unsigned mode) {
  auto placed = output_place(scope, given);
  if (auto* r = std::get_if<PathRefusal>(&placed)) return std::move(*r);
  OutputPlace& w = std::get<OutputPlace>(placed);
  UniqueFd fd(::openat(w.folder.get(), w.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.ok()) return system_refusal(given, errno);
  // Braced initializers run left to right, so path() reads the name before it is moved out.
  NewFile made{std::move(w.folder), w.path(), std::move(w.name), std::move(fd)};
  if (!admits(scope, made.path, descriptor_path(made.fd.get()))) {
    made.remove();
    return forbidden(given);
  }
  return made;
}

}  // namespace lumaquill::platform
