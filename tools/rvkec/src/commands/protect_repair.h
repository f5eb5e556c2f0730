// SPDX-License-Identifier: MIT
// The format-2 commands and the format-2 side of decode and verify.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/cli.h"
#include "io/files.h"

namespace rvkec::tool {

int encodeFormat2(const EncodeArgs& a);
int runProtect(std::span<const std::string> args);
int runRepair(std::span<const std::string> args);

// What decode and verify read from a stream: a format-2 container or
// recovery data (its first bytes are the record that says so) copied to a
// temporary file up to its end and no further; anything else as the stream
// it is, its first bytes given again.
std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in);

// decode or verify of `in` (seekable) when it holds format-2 data; nullopt
// when it does not (format 1, or not a container: the caller goes on).
std::optional<int> decodeFormat2(const DecodeArgs& a, bool verify, Input& in);

} // namespace rvkec::tool
