// SPDX-License-Identifier: MIT
// The verdict of a format-1 decode: which bytes that decoded the checksum,
// when it does not match, leaves in doubt, and why; and every byte of the
// output not known to be right.
#pragma once

#include "blocks/container.h"
#include "format1/engine.h"
#include "format1/pass.h"
#include "format1/placement.h"

namespace rvkec::tool::format1 {

// Sets rep.doubt, rep.unconfirmed, rep.blankBlocks and rep.damaged from what
// the pass saw and where it read the blocks from.
void judgeOutput(const Geometry& g, const PassResult& pass, const BlockSource& where, DecodeReport& rep);

} // namespace rvkec::tool::format1
