// SPDX-License-Identifier: MIT
// The ways one decode can run, for the tests that hold every path to the
// same answers: the exports (which choose the path themselves), the scalar
// decoders called directly, and each small-field kernel set called directly;
// each with either solver.
#pragma once

#include <cstdint>

#include "rs/scalar/bm.h"
#include "rs/scalar/euclid.h"
#include "rs/small/decode.h"
#include "rvkec.h"
#include "support/kernel_sets.h"

namespace rvktest {

enum class Solver { BM, EE };
enum class Way { Export, Scalar, SmallPortable, SmallSse41 };

inline const char* nameOf(Solver s) { return s == Solver::BM ? "Berlekamp-Massey" : "Euclid"; }
inline const char* nameOf(Way w)
{
    switch (w) {
    case Way::Export: return "export";
    case Way::Scalar: return "scalar";
    case Way::SmallPortable: return "small-field portable";
    case Way::SmallSse41: return "small-field sse41";
    }
    return "?";
}

// The small-field kernel set a way calls, or null for the other ways.
inline const SmallFieldKernels* smallSetOf(Way w)
{
    if (w == Way::SmallPortable) return smallFieldKernelsOf(rvkec::KernelSet::Portable);
    if (w == Way::SmallSse41) return smallFieldKernelsOf(rvkec::KernelSet::Sse41);
    return nullptr;
}

// One decode of word through `way`. The export gets list and count as given;
// the internal routines get what the entry point hands on after its checks
// (no list when it is null or its count is 0). `work` must hold the larger
// of the two solvers' buffer sizes, or the size of the solver used.
inline Status decodeBy(Way way, Solver s, const int* list, int count, uint8_t* word, const RSDecodeContext* ctx,
                       const rvkec::Decoder& d, uint8_t* work)
{
    const int rho = (list && count) ? count : 0;
    const int* given = rho ? list : nullptr;
    if (way == Way::Export)
        return s == Solver::BM ? rvksRSDecodeBM_8u(list, count, word, ctx, work)
                               : rvksRSDecodeEE_8u(list, count, word, ctx, work);
    if (way == Way::Scalar)
        return s == Solver::BM ? rvkec::scalarDecodeBM(given, rho, word, d, work)
                               : rvkec::scalarDecodeEE(given, rho, word, d, work);
    const SmallFieldKernels& set = *smallSetOf(way);
    const rvkec::SmallField& sf = *rvkec::smallFieldOf(d);
    return s == Solver::BM ? set.decodeBM(given, rho, word, d, sf) : set.decodeEE(given, rho, word, d, sf);
}

} // namespace rvktest
