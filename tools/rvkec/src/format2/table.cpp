// SPDX-License-Identifier: MIT
// Format 2's sector table: its entries as stored, and its two protected
// copies (the guard code's interleaved blocks, as format 1 lays them out)
// written and decoded block by block, a mix of the copies' blocks taken
// where neither decodes whole.
#include "format2/table.h"

#include <cstring>
#include <memory>

#include "blocks/blocks.h"
#include "checksums/crc.h"
#include "codec/code.h"

namespace rvkec::tool::format2 {
namespace {

// The guard code's codec for records and table blocks; built once per use
// (a few microseconds), shared by nothing.
struct Guard {
    Code code{kGuardCode};
    std::unique_ptr<RowCodec> codec = code.worker();
};

} // namespace

tool::Header tableAsBlocks(uint64_t bytes)
{
    return tool::Header{kGuardCode, bytes, 0};
}

std::vector<uint8_t> tableEntryBytes(std::span<const uint64_t> entries)
{
    std::vector<uint8_t> bytes(entries.size() * kTableEntry);
    for (size_t i = 0; i < entries.size(); ++i) put64(&bytes[i * kTableEntry], entries[i]);
    return bytes;
}

std::vector<uint8_t> encodeTableCopy(std::span<const uint8_t> bytes)
{
    const Geometry g(tableAsBlocks(bytes.size()));
    std::vector<uint8_t> out(g.containerSize() - kLeadingBytes - kTrailingBytes);
    Guard guard;
    BlockScratch scratch;
    for (uint64_t i = 0; i < g.blockCount(); ++i) {
        const Block b = g.block(i);
        if (b.rowLength != kGuardCode.n) guard.code.prepareRowLength(b.rowLength);
        encodeBlock(b, bytes.data() + b.payloadOffset, out.data() + (b.storedOffset - kLeadingBytes), *guard.codec,
                    scratch);
    }
    return out;
}

std::optional<std::vector<uint64_t>> decodeTableCopies(const Layout& layout, std::span<const uint8_t> a,
                                                       std::span<const uint8_t> b, int* copiesIntact)
{
    const uint64_t tableBytes = layout.tableBytes();
    const Geometry g(tableAsBlocks(tableBytes));
    std::vector<uint8_t> decoded[2] = {std::vector<uint8_t>(static_cast<size_t>(tableBytes)),
                                       std::vector<uint8_t>(static_cast<size_t>(tableBytes))};
    std::vector<bool> ok[2] = {std::vector<bool>(g.blockCount()), std::vector<bool>(g.blockCount())};
    Guard guard;
    BlockScratch scratch;
    int intact[2] = {1, 1};
    std::vector<uint8_t> stored;
    for (uint64_t i = 0; i < g.blockCount(); ++i) {
        const Block blk = g.block(i);
        if (blk.rowLength != kGuardCode.n) guard.code.prepareRowLength(blk.rowLength);
        const uint64_t at = blk.storedOffset - kLeadingBytes;
        for (int c = 0; c < 2; ++c) {
            const std::span<const uint8_t> copy = c == 0 ? a : b;
            const size_t available =
                copy.size() > at ? static_cast<size_t>(std::min<uint64_t>(copy.size() - at, blk.storedBytes())) : 0;
            stored.assign(blk.storedBytes(), 0);
            if (available) std::memcpy(stored.data(), copy.data() + at, available);
            const BlockDecode d = decodeBlock(blk, stored.data(), available, decoded[c].data() + blk.payloadOffset,
                                              *guard.codec, scratch);
            if (d.corrected || !d.failedRows.empty() || available < blk.storedBytes()) intact[c] = 0;
            ok[c][i] = d.failedRows.empty();
        }
    }
    if (copiesIntact) *copiesIntact = intact[0] + intact[1];
    // Each block from the copy preferred when it decoded there, else from the
    // other; the whole must match the header's CRC-64.
    std::vector<uint8_t> bytes(static_cast<size_t>(tableBytes));
    for (int prefer = 0; prefer < 2; ++prefer) {
        bool complete = true;
        for (uint64_t i = 0; i < g.blockCount() && complete; ++i) {
            const Block blk = g.block(i);
            const int c = ok[prefer][i] ? prefer : ok[1 - prefer][i] ? 1 - prefer : -1;
            if (c < 0) complete = false;
            else std::memcpy(bytes.data() + blk.payloadOffset, decoded[c].data() + blk.payloadOffset, blk.payloadBytes);
        }
        if (!complete || Crc64::of(bytes.data(), bytes.size()) != layout.header().tableChecksum) continue;
        std::vector<uint64_t> entries(static_cast<size_t>(layout.sectors()));
        for (size_t i = 0; i < entries.size(); ++i) entries[i] = get64(&bytes[i * kTableEntry]);
        return entries;
    }
    return std::nullopt;
}

} // namespace rvkec::tool::format2
