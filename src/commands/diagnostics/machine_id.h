#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace lumaquill {

// The salt this build hashes after the machine id (64 lower-case hex digits).
std::string_view hwid_salt();

// Lower-case hex SHA-256 of `machine_id` followed directly by `salt`, both bytes as given.
std::string hwid_from(std::string_view machine_id, std::string_view salt);

struct Hwid {
  std::string hex;
};
// The identifier from the machine-id file at `path`: its text without the one line feed that
// ends it, hashed with `salt`. Or the reason the file could not be read.
Result<Hwid> hwid_from_file(const std::filesystem::path& path, std::string_view salt);

// The identifier of this machine: /etc/machine-id (or the file LQ_MACHINE_ID_FILE names, for
// tests) with this build's salt. Nothing is cached, so a failed read is tried again next time.
Result<Hwid> machine_hwid();

}  // namespace lumaquill
