// SPDX-License-Identifier: MIT
// Format 2's sector table (docs/container-format.md): the CRC-64/XZ of every
// sector, data then parity, 8 bytes each, stored twice in R, each copy
// protected as format 1's blocks with the guard code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "blocks/container.h"
#include "format2/layout.h"

namespace rvkec::tool::format2 {

// The table's `bytes` as the "original data" of format 1's block layout
// with the guard code (a header of that length).
tool::Header tableAsBlocks(uint64_t bytes);

// The table's entries as stored, 8 bytes each, little-endian: what the
// header's table checksum covers.
std::vector<uint8_t> tableEntryBytes(std::span<const uint64_t> entries);
// The table's entries to and from their protected copies (the guard code's
// interleaved blocks); a copy is made from the entries' bytes.
std::vector<uint8_t> encodeTableCopy(std::span<const uint8_t> entryBytes);
// Decodes the two copies (either may be short or empty); nullopt when neither
// alone nor a mix of their blocks gives the entries whose CRC-64 the header
// holds. `copiesIntact` receives how many copies decoded without correction.
std::optional<std::vector<uint64_t>> decodeTableCopies(const Layout& layout, std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b, int* copiesIntact);

} // namespace rvkec::tool::format2
