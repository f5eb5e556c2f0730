// SPDX-License-Identifier: MIT
// The verdicts of commands/verdict.h.
#include "commands/verdict.h"

#include "common/errors.h"

namespace rvkec::tool {

// Maps a decode report of either format to a verdict, and a verdict to its name or exit status.
// Both report overloads test for failure first, so data that was not recovered is Lost however
// much else was corrected. Only then does damage found on the way, even in header copies alone,
// turn Intact into Repairable.
Verdict verdictOf(const format2::DecodeReport& r)
{
    if (!r.accepted()) return Verdict::Lost;
    return r.repaired() || recoveryDamaged(r) ? Verdict::Repairable : Verdict::Intact;
}

Verdict verdictOf(const DecodeReport& r)
{
    if (!r.intact()) return Verdict::Lost;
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
    // Reached only by a value outside the enumerators.
    return kExitError;
}

int writeStatus(Verdict v) { return v == Verdict::Lost ? kExitDamaged : kExitOk; }

} // namespace rvkec::tool
