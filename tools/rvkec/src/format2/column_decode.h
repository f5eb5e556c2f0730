// SPDX-License-Identifier: MIT
// Decoding one column of a repair, in the slab of the job that holds it.
//
// A column whose damaged sectors are all erasable, with the table, is
// restored at once by the erasure solver and kept when every restored data
// sector matches its checksum. Otherwise its codewords are decoded a band
// at a time: the screened pass settles those that the syndromes (or, with
// missing sectors, the Forney syndromes of their erasures) settle alone and
// gives the rest to the decoder with each erasure set in turn; then the
// erasure passes try each set on its own over the whole column for what the
// first pass did not restore. A result counts only where it leaves every
// intact sector unchanged and the padding zero, and a data sector counts as
// restored only when it matches its checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocks/blocks.h"
#include "codec/erasures.h"
#include "codec/syndromes.h"
#include "format2/layout.h"
#include "format2/survey.h"
#include "io/files.h"

namespace rvkec::tool::format2 {

struct DecodeWorker {
    std::unique_ptr<RowCodec> codec;
    std::unique_ptr<ErasureSolver> solver;
    std::unique_ptr<ErasureScreen> erasureScreen;
    std::vector<uint8_t> changed; // per codeword of a column: non-zero where a byte changed
    // A column's codewords as found ([Z][n]), the one being decoded, and
    // sectors of the column as rows ([n][Z + kSkew]: restored by the erasure
    // solver, or as found).
    std::vector<uint8_t> recvRows, rows, stored;
    // A band's syndromes as rows ([n - k][kBand]) and per codeword ([kBand][n - k]).
    std::vector<uint8_t> syndromes, perCodeword;
    std::vector<int> chosen;
};

struct ColumnResult {
    uint64_t g = 0;
    std::vector<uint8_t> restored; // per data position: 1 restored, 2 left damaged, 0 untouched
    uint64_t corrected = 0, symbols = 0;
    bool failed = false;
    int damagedSectors = 0;
};

// A run of consecutive columns and their sectors: position j's sectors of
// the run lie one after the other in the slab ([j][column][Z], rows `pitch`
// bytes apart), read in one call where they lie so in their file. The
// column's restored data sectors replace their bytes as found, so the
// output's runs go out from the slab.
struct DecodeJob {
    std::vector<ColumnResult> columns;
    size_t used = 0;
    size_t pitch = 0;
    IoBuffer slab;
};

// What every column's decoding reads, shared read-only by the workers.
struct ColumnContext {
    const Layout& lay;
    const Survey& survey;
    const std::vector<uint64_t>* entries; // the sector table; null without it
    const SyndromeScreen* screen;         // null: no product tables, every codeword to the decoder
};

// Decodes column gi of the job, whose sectors are in the slab: its result
// in job.columns[gi], its restored data sectors in the slab, the others as
// found.
void decodeColumn(const ColumnContext& cx, DecodeJob& job, size_t gi, DecodeWorker& w);

} // namespace rvkec::tool::format2
