#include "commands/diagnostics/machine_id.h"
#include "base/glib_ptr.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

#include "platform/files/regular_file.h"

namespace lumaquill {
namespace {

constexpr std::string_view kSalt = LUMAQUILL_HWID_SALT;

// A machine id is 33 bytes; anything near this is not one.
constexpr std::uint64_t kMaxIdFile = 4096;

constexpr bool is_salt(std::string_view salt) {
  return salt.size() == 64 && std::all_of(salt.begin(), salt.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}
static_assert(is_salt(kSalt), "LUMAQUILL_HWID_SALT must be 64 lower-case hexadecimal digits");

}  // namespace

std::string_view hwid_salt() { return kSalt; }

std::string hwid_from(std::string_view machine_id, std::string_view salt) {
  std::string joined;
  joined.reserve(machine_id.size() + salt.size());
  joined.append(machine_id).append(salt);
  // Lower-case hexadecimal.
  const GCharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(joined.data()), joined.size()));
  return std::string(digest.get());
}

Result<Hwid> hwid_from_file(const std::filesystem::path& path, std::string_view salt) {
  auto read = platform::read_regular_file<std::string>(path, kMaxIdFile);
  if (!read) return Error{std::move(read).error()};
  std::string& text = *read;
  // The file is one line; only the line feed that ends it is not part of the identifier.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // An empty id (a system image not yet booted once) would give every such machine one value.
  if (text.empty()) return Error{std::string("the machine id is empty")};
  return Hwid{hwid_from(text, salt)};
}

Result<Hwid> machine_hwid() {
  const char* override_path = std::getenv("LQ_MACHINE_ID_FILE");
  return hwid_from_file(override_path && *override_path ? override_path : "/etc/machine-id", kSalt);
}

}  // namespace lumaquill
