// SPDX-License-Identifier: MIT
// The verdicts of report/verdict.h.
#include "report/verdict.h"

#include "common/errors.h"

namespace rvkec::tool {

// Reduces a decode report to Intact, Repairable or Lost, then maps that verdict to a word or an
// exit code. For either format, unusable data settles the matter first, and a lesser sign of
// damage makes the verdict Repairable. Format 2 also counts damage confined to the recovery data,
// so data that reads perfectly can still be Repairable.
bool recoveryDamaged(const format2::DecodeReport& r)
{
    using format2::SectorState;
    const auto& parity = r.sectors[1];
    // Where R belongs: at the start of recovery data, after the leading
    // header copy and the original in a container (bytes put before it
    // move it).
    const uint64_t expectedBase =
        r.where.header.form == format2::Form::Container ? format2::kLeadBytes + r.where.header.length : 0;
    return r.where.copiesIntact < r.where.copies || r.where.scanned || r.tableLost || r.tableCopiesIntact < 2 ||
           parity[static_cast<int>(SectorState::Bad)] || parity[static_cast<int>(SectorState::Missing)] ||
           parity[static_cast<int>(SectorState::Moved)] || parity[static_cast<int>(SectorState::Unknown)] ||
           r.recoveryRegion != format2::Layout(r.where.header).recoveryBytes() || r.where.base != expectedBase;
}

bool originalIntact(const format2::DecodeReport& r) { return r.accepted() && !r.repaired(); }

Verdict verdictOf(const format2::DecodeReport& r)
{
    if (!r.accepted()) return Verdict::Lost;
    // The conditional binds looser than ||, so either sign alone is enough: accepted, unrepaired
    // data with tableCopiesIntact at 1 is Repairable.
    return r.repaired() || recoveryDamaged(r) ? Verdict::Repairable : Verdict::Intact;
}

Verdict verdictOf(const DecodeReport& r)
{
    if (!r.intact()) return Verdict::Lost;
    // Displacement or trailing bytes count too, even when no codeword needed correcting.
    const bool repaired = r.correctedCodewords || r.failedPaddingRows || r.headerVoted ||
                          r.headerCopiesIntact < r.headerCopies || r.headerCopiesOther || r.displacement != 0 ||
                          r.missingBytes || r.trailingBytes;
    return repaired ? Verdict::Repairable : Verdict::Intact;
}

std::string_view verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Intact: return "intact";
    case Verdict::Repairable: return "repairable";
    case Verdict::Lost: return "damaged beyond repair";
    }
    return "";
}

int verifyStatus(Verdict v)
{
    switch (v) {
    case Verdict::Intact: return kExitOk;
    case Verdict::Repairable: return kExitRepairable;
    case Verdict::Lost: return kExitDamaged;
    }
    return kExitError;
}

// Repairable counts as success here, whereas verifyStatus maps it to kExitRepairable.
int writeStatus(Verdict v) { return v == Verdict::Lost ? kExitDamaged : kExitOk; }

} // namespace rvkec::tool
