#pragma once

#include <string>

#include "shell/bridge/permissions.h"

namespace lumaquill {

// The maker's web site, a build setting: the only origin the HTTP facility may reach.
std::string maker_domain();

// Which plugin commands and which of the program's own commands the pages may call, from which
// windows, under which scopes.
shell::PermissionTable permission_table();

}  // namespace lumaquill
