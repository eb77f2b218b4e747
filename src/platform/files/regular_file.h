#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>

#include "base/result.h"

namespace lumaquill::platform {

// The whole content of the file open at `fd`, read from where it stands. Only a regular file is
// read (a folder gives "Is a directory", anything else is refused before a byte is read, so a
// pipe or a device never blocks or floods the reader), and only up to `max_bytes`: a larger
// file is refused, whatever size it reports. `Bytes` is std::string or std::vector<uint8_t>.
// The error is the system's text or the reader's own refusal.
template <class Bytes>
Result<Bytes> read_regular_file(int fd, std::uint64_t max_bytes);

// The same for the file at `path`, links followed, opened without waiting for a writer.
template <class Bytes>
Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The same file read in pieces, for a reader that streams (a parser), so a large file is never
// held whole: the same refusals before a byte is read, then `read` gets a stream of the file's
// bytes that ends at its end, at a read error or past `max_bytes`; the error is the refusal, the
// read error or the size's ("the file is larger than 256 MiB"), whatever `read` made of the
// stream's early end.
Result<void> stream_regular_file(int fd, std::uint64_t max_bytes,
                                 const std::function<void(std::istream&)>& read);

// Why a file of type `mode` (st_mode) is not read, as the reader says it: "Is a directory",
// "not a regular file but a named pipe", ...; nothing for a regular file.
std::optional<std::string> mode_refusal(unsigned mode);

}  // namespace lumaquill::platform
