// SPDX-License-Identifier: MIT
// protect's set: the files and folders of -o SET.rvk PATH... under the base
// folder, one recovery file for all of them (protect_set.cpp).
#pragma once

#include "cli/cli.h"

namespace rvkec::tool {

int protectSet(const EncodeArgs& a, const Params& p);

} // namespace rvkec::tool
