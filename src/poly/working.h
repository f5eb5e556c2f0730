// SPDX-License-Identifier: MIT
// Working polynomials of the irreducibility and primitivity tests: real
// PolyGF records over the binary field, each in a block of its own from the
// core library's allocator.
//
// All blocks are requested before any result is looked at; every block that
// was obtained is given back when the set goes out of scope, on every exit.
#pragma once

#include <cstddef>

#include "gf/field.h"
#include "poly/poly_record.h"
#include "rvkcore.h"

namespace rvkec {

template <std::size_t N>
class WorkingPolys {
public:
    // One record per maximum degree (each at least 0, and small enough that
    // its record size fits an int: the caller has checked).
    explicit WorkingPolys(const int (&maxDegrees)[N])
    {
        for (std::size_t i = 0; i < N; ++i) blocks_[i] = rvkMalloc(polyRecordSize(maxDegrees[i]));
        for (std::size_t i = 0; i < N; ++i) {
            if (!blocks_[i]) {
                ok_ = false;
                continue;
            }
            auto* rec = static_cast<PolyGF*>(blocks_[i]);
            layoutPoly(rec, binaryField(), maxDegrees[i]);
            readPoly(rec, &views_[i]);
        }
    }
    ~WorkingPolys()
    {
        for (void* b : blocks_)
            if (b) rvkFree(b);
    }
    WorkingPolys(const WorkingPolys&) = delete;
    WorkingPolys& operator=(const WorkingPolys&) = delete;

    // False when any request was refused.
    bool ok() const { return ok_; }
    Poly& operator[](std::size_t i) { return views_[i]; }

private:
    void* blocks_[N] = {};
    Poly views_[N] = {};
    bool ok_ = true;
};

} // namespace rvkec
