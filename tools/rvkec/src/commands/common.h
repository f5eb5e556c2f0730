// SPDX-License-Identifier: MIT
// What the commands share: printing a report, the engines' options, the
// inputs as decode and verify read them, the damaged copy that repair keeps.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "format1/engine.h"
#include "format2/engine.h"
#include "io/files.h"

namespace rvkec::tool {

// Writes `text` to `to` and flushes it.
void print(std::FILE* to, const std::string& text);
// A command's help, on standard output.
void printHelp(std::string_view text);

bool exists(const std::string& path);
// The input's size when it is seekable.
std::optional<uint64_t> sizeOf(const Input& in);
// `path` opened when it exists; null when it does not.
std::unique_ptr<Input> openIfThere(const std::string& path);

// Format 1's codes from the library, with the decoder chosen.
CodeFactory libraryCodes(DecoderKind kind);

// The format-2 code of encode's or protect's options, checked; UsageError
// names `command`.
Params resolved(const EncodeArgs& a, std::string_view command);
format2::Options engineOptions(int threads, const std::string& label, int sectorLog = 0,
                               std::optional<DecoderKind> decoder = std::nullopt);

// Keeps the file about to be replaced under a new name beside it
// (FILE.damaged, FILE.damaged.1, ...); returns that name.
std::string keepBackup(const std::string& given);

// What decode and verify read from a stream: a format-2 container or
// recovery data (its first bytes are the record that says so) copied to a
// temporary file up to its end and no further; anything else as the stream
// it is, its first bytes given again.
std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in);

// decode's and verify's input: opened, and a format-2 stream made seekable.
std::unique_ptr<Input> openForDecoding(const std::string& path);

} // namespace rvkec::tool
