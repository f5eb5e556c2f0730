// SPDX-License-Identifier: MIT
// Format 2's sector table (docs/container-format.md): the CRC-64/XZ of every
// sector, data then parity, 8 bytes each, stored twice in R, each copy
// protected as format 1's blocks with the guard code.
#pragma once

#include <cstdint>
#include <functional>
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
// The other way: the first `count` entries of metadata that begins with
// them (the table's entry bytes, then a set's file table).
std::vector<uint64_t> tableEntriesOf(std::span<const uint8_t> metadata, uint64_t count);
// The table's entries to and from their protected copies (the guard code's
// interleaved blocks); a copy is made from the entries' bytes.
std::vector<uint8_t> encodeTableCopy(std::span<const uint8_t> entryBytes);
// The CRC-64 of table entry i's sector as the files hold it at its place;
// nullopt when it is not all there.
using SectorChecksum = std::function<std::optional<uint64_t>(uint64_t sector)>;

// Decodes the two copies (either may be short or empty), combining them row
// by row (a row being one guard codeword): nullopt when no mix of their rows,
// nor of their bytes within a row, gives the entries whose CRC-64 the header
// holds. A row lost in both copies is tried, last, with its entries taken from
// the sectors as found (`found`, when given: right for every sector not
// damaged, and checked by the row's parity where a copy holds it and by the
// table's CRC-64). `copiesIntact` receives how many copies hold exactly the
// bytes the entries encode to (when the entries are found).
//
// A set's copies protect its file table too, after the entries (the
// layout's metadata bytes): it is checked by the header's file-table CRC-64
// along with the entries and split off here into `fileTable` (when given).
std::optional<std::vector<uint64_t>> decodeTableCopies(const Layout& layout, std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b, int* copiesIntact,
                                                       const SectorChecksum& found = {},
                                                       std::vector<uint8_t>* fileTable = nullptr);

} // namespace rvkec::tool::format2
