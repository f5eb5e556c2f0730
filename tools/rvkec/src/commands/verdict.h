// SPDX-License-Identifier: MIT
// The verdict on what decode, verify and repair read, for both formats: the
// data intact as found, damaged but restorable in full, or damaged beyond
// repair; whether the recovery data itself is damaged; and the exit status
// that each command gives for it.
#pragma once

#include <string_view>

#include "format1/engine.h"
#include "format2/engine.h"
#include "format2/verdict.h" // recoveryDamaged, originalIntact

namespace rvkec::tool {

enum class Verdict {
    Intact,     // nothing damaged, the data nor the recovery data
    Repairable, // damaged, and every byte of the original restored
    Lost,       // damage left (or not the original's own: see format2::Located::embedded)
};

Verdict verdictOf(const format2::DecodeReport& r);
Verdict verdictOf(const DecodeReport& r); // format 1

// "intact", "repairable", "damaged beyond repair".
std::string_view verdictName(Verdict v);

// verify's exit status: 0, 3 or 1.
int verifyStatus(Verdict v);
// decode's and repair's: 0 when what they leave is intact (after repair
// too), 1 when damage is left.
int writeStatus(Verdict v);

} // namespace rvkec::tool
