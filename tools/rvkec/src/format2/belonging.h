// SPDX-License-Identifier: MIT
// Whether recovery data beside a file is that file's at all. Recovery data
// made for another file "restores" FILE to that other file wherever its
// columns hold few enough data sectors (a small file, or a strong code):
// every sector of FILE fails its checksum and is rebuilt from the parity.
// Such a FILE is not damaged, it is another file, and writing the other
// file's bytes over it would destroy it.
//
// The evidence is gathered in two steps: the survey's counts say whether
// (almost) no data sector of FILE matches (a candidate), and the columns'
// decoding then shows, for a bounded sample of the damaged sectors, what
// they hold as found: one byte value over the whole sector (zeroed or
// blanked: damage), or bytes that the restoration changed in only a few
// places (scattered errors: damage), or else bytes that have nothing in
// common with what they should be (another file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "format2/column_decode.h"
#include "format2/engine.h"
#include "format2/layout.h"
#include "format2/sectors.h"
#include "format2/survey.h"

namespace rvkec::tool::format2 {

struct Belonging {
    bool candidate = false;    // almost no data sector matches: look closer
    uint64_t matching = 0;     // data sectors found, at their place or displaced
    uint64_t present = 0;      // data sectors with bytes in FILE
    // The sample of damaged data sectors read back as found.
    uint64_t sampled = 0;
    uint64_t blank = 0;        // one byte value throughout
    uint64_t comparedBytes = 0, differingBytes = 0; // restored sectors against their bytes as found
};

// At most this many damaged data sectors are read back (at most 1 MiB with
// 4 KiB sectors), whatever the file's size.
inline constexpr uint64_t kBelongingSample = 256;

// After the survey: the counts, and whether to look closer. Only recovery
// data beside an existing, non-empty FILE, with the sector table, is judged.
Belonging belongingCandidate(const Layout& lay, const RepairFiles& files, const Survey& s, bool haveTable);

// For a decoded job (in the order of the columns): its damaged data sectors
// as found, up to the sample's size, against what the decoding made of them.
void sampleBelonging(Belonging& b, const Layout& lay, const RepairFiles& files, const Survey& s, const DecodeJob& job);

// The judgment, into the report (DecodeReport::foreign and its counts).
void judgeBelonging(DecodeReport& rep, const Belonging& b);

} // namespace rvkec::tool::format2
