/*
 * Walks the chunks of a RIFF/WAVE file until it meets the data chunk, and reports whether any byte
 * follows that chunk's header.
 */
#include "export/wav_probe.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace lumaquill::exporting {

bool wav_has_audio_data(const std::string& path) {
  std::error_code failed;
  const auto length = std::filesystem::file_size(path, failed);
  if (failed) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  char head[12];
  if (!file.read(head, sizeof head)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return true;
  for (;;) {
    unsigned char chunk[8];
    if (!file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return false;
    const auto position = file.tellg();
    if (position < 0) return false;
    // The size the chunk declares is ignored: with its header ending at byte 44, a 44-byte file is
    // empty and a 45-byte one isn't.
    if (std::memcmp(chunk, "data", 4) == 0) return length > static_cast<std::uintmax_t>(position);
    const std::uint64_t size = chunk[4] | (chunk[5] << 8) | (chunk[6] << 16) |
                               (static_cast<std::uint64_t>(chunk[7]) << 24);
    // Chunks are padded to an even length, so a size of 5 skips 6 bytes.
    file.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
    if (!file) return false;
  }
}

}  // namespace lumaquill::exporting
