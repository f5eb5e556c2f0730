// SPDX-License-Identifier: MIT
// The log and exp rows of a field of at most 16 elements as 16-lane
// vectors, for the small-field decoders and encoder: lane a of the log row
// is log a (the record's sentinel for 0 included), lane t of the exp row is
// alpha^t. For q = 16 both rows are the record's own tables, loaded as
// they are; smaller fields are copied into zero-padded rows.
#pragma once

#include <cstdint>

#include "gf/field.h"

namespace rvkec {

template <class L>
void loadFieldRows(const Field& f, typename L::V* log, typename L::V* exp)
{
    if (f.q == 16) {
        *log = L::load(f.log);
        *exp = L::load(f.exp);
        return;
    }
    uint8_t lg[16] = {}, ex[16] = {};
    for (unsigned i = 0; i < f.q && i < 16; ++i) {
        lg[i] = f.log[i];
        ex[i] = f.exp[i];
    }
    *log = L::load(lg);
    *exp = L::load(ex);
}

} // namespace rvkec
