// SPDX-License-Identifier: MIT
// verify's and repair's report of a set: its verdict, and the text lines of
// the entries that are not intact at their names (set_report.cpp).
#pragma once

#include <string>

#include "commands/verdict.h"
#include "report/lines.h"
#include "sets/examine.h"

namespace rvkec::tool {

// Intact: every entry at its name as protected, the recovery data too, and
// nothing dropped from the file table. Repairable: every entry intact or
// restorable (or only the recovery data damaged). Lost otherwise.
Verdict verdictOf(const sets::Examination& x);

// The report: format 2's lines, then the set's (the entries not intact,
// what was done with them, the entries dropped), the verdict last.
std::string formatSetReport(const std::string& name, const std::string& base, const sets::Examination& x,
                            Written written, bool afterRepair);

} // namespace rvkec::tool
