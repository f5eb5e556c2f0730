// SPDX-License-Identifier: MIT
// One file of a set, open for reading: plain reads on the descriptor it was
// opened as, its state taken once with fstat. A set is mostly small files,
// each opened a few times: mapping each one (as a file named on the command
// line is) would cost more in mapping and unmapping than the reads save.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "io/files.h"

namespace rvkec::tool::sets {

// Takes `fd` (a regular file; `st` its fstat), closed when the input is
// dropped. `shown` names it in messages.
std::unique_ptr<Input> setFileInput(int fd, const struct stat& st, std::string shown);

} // namespace rvkec::tool::sets
