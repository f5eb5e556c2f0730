// SPDX-License-Identifier: MIT
// What a repair keeps of what it cannot restore: with a header the files
// cannot back and no sector table, the original's bytes present, copied as
// found; and of a data sector cut off part way, the bytes of it that are
// there.
#pragma once

#include "format2/engine.h"
#include "format2/layout.h"
#include "format2/sectors.h"
#include "format2/survey.h"
#include "format2/verdict.h"
#include "io/files.h"

namespace rvkec::tool::format2 {

// A header whose layout the files cannot back, without the sector table:
// nothing says which bytes are right, nor where they belong. The bytes
// present of the original go out as found, at their places; the rest of the
// output is a hole (zeros), and all of it is unconfirmed. Nothing is kept
// per sector, so a header claiming far more than the files hold costs
// nothing for its claim.
void salvage(DecodeReport& rep, const RepairFiles& files, const Layout& lay, Output* out, const Options& options);

// A data sector cut off part way (missing) and not restored keeps the bytes
// of it that are there, read where the sectors found before it lie.
void keepCutSectors(const Layout& lay, const RepairFiles& files, const Survey& s, Output* out, DataSectors& sectors);

} // namespace rvkec::tool::format2
