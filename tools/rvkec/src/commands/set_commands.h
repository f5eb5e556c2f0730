// SPDX-License-Identifier: MIT
// verify and repair of a set's recovery data (verify_set.cpp,
// repair_set.cpp): the set's files under its base folder, the folder that
// holds SET.rvk unless --base names another.
#pragma once

#include <string>

#include "cli/cli.h"
#include "format2/engine.h"
#include "io/files.h"

namespace rvkec::tool {

int verifySet(const DecodeArgs& a, Input& recovery, const format2::Located& where);
int repairSet(const RepairArgs& a, Input& recovery, const format2::Located& where);

// The base folder of a set whose recovery file is `recovery`: `base` when
// given, else the folder holding it.
std::string setBase(const std::string& recovery, const std::string& base);

} // namespace rvkec::tool
