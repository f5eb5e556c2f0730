// SPDX-License-Identifier: MIT
// Failure atomicity across the whole API: every export is driven through
// each of the failure statuses it can report, and afterwards every block in
// reach (fields, polynomials, encoder and decoder contexts, messages,
// codewords, work buffers, erasure lists, every out-value, with canary bytes
// around each) is compared byte for byte with what it held before.
//
// One table, one row per (export, failure). A row names the status it must
// give; the world it runs in is built fresh for each row.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "support/api_world.h"

using rvktest::World;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs a call with the k-th working block of the core library refused.
Status refusing(int k, const std::function<Status()>& call)
{
    // k counts from 1, so refusing(1, ...) refuses the first request the call makes and
    // refusing(5, ...) lets four through and refuses the fifth. The call comes in as a function
    // object and not as a finished status because it must run after this line has armed the
    // refusal.
    rvkcore::testing::failRequest(k);
    // The status is kept in a local so that the reset below can run before it is handed back.
    // Returning call() directly would leave the refusal set up for whatever runs next.
    const Status s = call();
    // The injection state lives outside this function and outlasts the row, so it is cleared here,
    // before the second snapshot and before the next test in the same process makes requests of
    // its own.
    rvkcore::testing::reset();
    return s;
}

// One failure case, built as an aggregate: the two macros fill the members by position, so their
// order here has to match the order in ROW and WORK_ROW. ROW gives no fourth value and so leaves
// scratch null, which means that no block is exempt from the comparison.
struct Row {
    // The name is used three times: as the trace shown with a failed check, as the source of the
    // test's own name through rowName, and as the key of the coverage test, which looks at how it
    // begins. It therefore has to start with the export's short name, as in "GFAdd null result",
    // and stay distinct from the other names.
    const char* name;
    // The exact status expected, not merely some failure. Where a call has several things wrong
    // with it, this also fixes which check has to win.
    Status want;
    // Takes the world by reference, because the blocks the call may touch must be the same ones
    // the test photographs before and after. It runs once per test, on a world no other row has
    // used.
    std::function<Status(World&)> call;
    // Matched by string equality against World::blockName, so the text must be spelled exactly as
    // the world spells it. With a spelling that matches no block nothing is skipped, and the row
    // becomes stricter, not looser.
    const char* scratch = nullptr; // a block whose contents are undefined after the call
};

// Wraps the expression in a lambda, so building the table calls nothing; the export and the
// accessors of w in its arguments run only when the test invokes the row. The lambda captures
// nothing, so w is always the world passed in. Some rows, such as "GFGetSize null size", never use
// it, hence maybe_unused. Commas inside the expression are harmless to the macro because they sit
// within the call's own parentheses.
#define ROW(name, want, expr) Row{name, want, []([[maybe_unused]] World& w) -> Status { return (expr); }}

// A decode that ran and failed leaves its work buffer undefined, and only
// that; its codeword and everything else stay as they were.
#define WORK_ROW(name, want, expr) Row{name, want, []([[maybe_unused]] World& w) -> Status { return (expr); }, "work buffer"}

// Builds the complete table anew on each call. The parameterised tests identify a row by its
// index, and the registration, the naming function and the test body each call this separately, so
// the result must have the same length and order every time. Nothing that varies between calls,
// such as the environment or a random choice, may decide which rows are present.
std::vector<Row> rows()
{
    // Several rows break two rules at once to pin down the order of the checks. GFDiv with a = 16
    // and b = 0 in the 16-element field must report the range error, not the division by zero, and
    // PolyInit with degree -1 and a wrong-kind field must report the bad degree. Rows marked "in
    // use" aim a failing init at an object that is already set up, which must survive it. The
    // shift of 0x7FFFFFFF must end in a capacity error, although adding a positive degree to it
    // would not fit an int.
    return {
        // ---- fields
        ROW("GFGetSize null size", StatusNullPointer, rvksGFGetSize_8u(8, nullptr)),
        ROW("GFGetSize m 0", StatusOutOfRange, rvksGFGetSize_8u(0, w.outInt())),
        ROW("GFGetSize m 9", StatusOutOfRange, rvksGFGetSize_8u(9, w.outInt())),
        ROW("GFInit null field", StatusNullPointer, rvksGFInit_8u(8, w.fieldPoly(), nullptr)),
        ROW("GFInit null polynomial", StatusNullPointer, rvksGFInit_8u(8, nullptr, w.freshField())),
        ROW("GFInit m 9", StatusOutOfRange, rvksGFInit_8u(9, w.fieldPoly(), w.freshField())),
        ROW("GFInit m -1", StatusOutOfRange, rvksGFInit_8u(-1, w.fieldPoly(), w.freshField())),
        ROW("GFInit last byte 0", StatusBadArgument, rvksGFInit_8u(7, w.fieldPoly(), w.freshField())),
        ROW("GFInit coefficient 2", StatusBadArgument, rvksGFInit_8u(8, w.coefficient2(), w.freshField())),
        ROW("GFInit reducible", StatusBadArgument, rvksGFInit_8u(8, w.reducible(), w.freshField())),
        ROW("GFInit reducible, over a field in use", StatusBadArgument,
            rvksGFInit_8u(8, w.reducible(), const_cast<GFContext*>(w.gf256()))),
        ROW("GFInit first block refused", StatusMemoryError,
            refusing(1, [&] { return rvksGFInit_8u(8, w.fieldPoly(), w.freshField()); })),
        ROW("GFInit primitivity block refused", StatusMemoryError,
            refusing(5, [&] { return rvksGFInit_8u(8, w.fieldPoly(), w.freshField()); })),
        ROW("GFAdd null result", StatusNullPointer, rvksGFAdd_8u(1, 2, nullptr, w.gf16())),
        ROW("GFAdd null field", StatusNullPointer, rvksGFAdd_8u(1, 2, w.outByte(), nullptr)),
        ROW("GFAdd wrong kind", StatusContextMismatch, rvksGFAdd_8u(1, 2, w.outByte(), w.polyAsField())),
        ROW("GFAdd a out of range", StatusOutOfRange, rvksGFAdd_8u(16, 2, w.outByte(), w.gf16())),
        ROW("GFAdd b out of range", StatusOutOfRange, rvksGFAdd_8u(1, 16, w.outByte(), w.gf16())),
        ROW("GFSub null result", StatusNullPointer, rvksGFSub_8u(1, 2, nullptr, w.gf16())),
        ROW("GFSub null field", StatusNullPointer, rvksGFSub_8u(1, 2, w.outByte(), nullptr)),
        ROW("GFSub wrong kind", StatusContextMismatch, rvksGFSub_8u(1, 2, w.outByte(), w.polyAsField())),
        ROW("GFSub a out of range", StatusOutOfRange, rvksGFSub_8u(200, 2, w.outByte(), w.gf16())),
        ROW("GFSub b out of range", StatusOutOfRange, rvksGFSub_8u(1, 200, w.outByte(), w.gf16())),
        ROW("GFMul null result", StatusNullPointer, rvksGFMul_8u(1, 2, nullptr, w.gf16())),
        ROW("GFMul null field", StatusNullPointer, rvksGFMul_8u(1, 2, w.outByte(), nullptr)),
        ROW("GFMul wrong kind", StatusContextMismatch, rvksGFMul_8u(1, 2, w.outByte(), w.polyAsField())),
        ROW("GFMul a out of range", StatusOutOfRange, rvksGFMul_8u(16, 2, w.outByte(), w.gf16())),
        ROW("GFMul b out of range", StatusOutOfRange, rvksGFMul_8u(1, 255, w.outByte(), w.gf16())),
        ROW("GFDiv null result", StatusNullPointer, rvksGFDiv_8u(1, 2, nullptr, w.gf16())),
        ROW("GFDiv null field", StatusNullPointer, rvksGFDiv_8u(1, 2, w.outByte(), nullptr)),
        ROW("GFDiv wrong kind", StatusContextMismatch, rvksGFDiv_8u(1, 2, w.outByte(), w.polyAsField())),
        ROW("GFDiv a out of range", StatusOutOfRange, rvksGFDiv_8u(16, 0, w.outByte(), w.gf16())),
        ROW("GFDiv b out of range", StatusOutOfRange, rvksGFDiv_8u(1, 17, w.outByte(), w.gf16())),
        ROW("GFDiv by zero", StatusDivideByZero, rvksGFDiv_8u(5, 0, w.outByte(), w.gf16())),
        ROW("GFNeg null result", StatusNullPointer, rvksGFNeg_8u(1, nullptr, w.gf16())),
        ROW("GFNeg null field", StatusNullPointer, rvksGFNeg_8u(1, w.outByte(), nullptr)),
        ROW("GFNeg wrong kind", StatusContextMismatch, rvksGFNeg_8u(1, w.outByte(), w.polyAsField())),
        ROW("GFNeg out of range", StatusOutOfRange, rvksGFNeg_8u(16, w.outByte(), w.gf16())),
        ROW("GFInv null result", StatusNullPointer, rvksGFInv_8u(1, nullptr, w.gf16())),
        ROW("GFInv null field", StatusNullPointer, rvksGFInv_8u(1, w.outByte(), nullptr)),
        ROW("GFInv wrong kind", StatusContextMismatch, rvksGFInv_8u(1, w.outByte(), w.polyAsField())),
        ROW("GFInv out of range", StatusOutOfRange, rvksGFInv_8u(16, w.outByte(), w.gf16())),
        ROW("GFInv of zero", StatusDivideByZero, rvksGFInv_8u(0, w.outByte(), w.gf16())),
        ROW("GFPow null result", StatusNullPointer, rvksGFPow_8u(1, 3, nullptr, w.gf16())),
        ROW("GFPow null field", StatusNullPointer, rvksGFPow_8u(1, 3, w.outByte(), nullptr)),
        ROW("GFPow wrong kind", StatusContextMismatch, rvksGFPow_8u(1, 3, w.outByte(), w.polyAsField())),
        ROW("GFPow out of range", StatusOutOfRange, rvksGFPow_8u(16, -3, w.outByte(), w.gf16())),
        ROW("GFExpAlpha null result", StatusNullPointer, rvksGFExpAlpha_8u(1, nullptr, w.gf16())),
        ROW("GFExpAlpha null field", StatusNullPointer, rvksGFExpAlpha_8u(1, w.outByte(), nullptr)),
        ROW("GFExpAlpha wrong kind", StatusContextMismatch, rvksGFExpAlpha_8u(1, w.outByte(), w.polyAsField())),
        ROW("GFExpAlpha out of range", StatusOutOfRange, rvksGFExpAlpha_8u(16, w.outByte(), w.gf16())),
        ROW("GFLogAlpha null result", StatusNullPointer, rvksGFLogAlpha_8u(1, nullptr, w.gf16())),
        ROW("GFLogAlpha null field", StatusNullPointer, rvksGFLogAlpha_8u(1, w.outByte(), nullptr)),
        ROW("GFLogAlpha wrong kind", StatusContextMismatch, rvksGFLogAlpha_8u(1, w.outByte(), w.polyAsField())),
        ROW("GFLogAlpha out of range", StatusOutOfRange, rvksGFLogAlpha_8u(16, w.outByte(), w.gf16())),
        ROW("GFLogAlpha of zero", StatusBadArgument, rvksGFLogAlpha_8u(0, w.outByte(), w.gf16())),

        // ---- polynomial records
        ROW("PolyGetSize null size", StatusNullPointer, rvksPolyGFGetSize_8u(4, nullptr)),
        ROW("PolyGetSize negative", StatusBadArgument, rvksPolyGFGetSize_8u(-1, w.outInt())),
        ROW("PolyGetSize too large", StatusBadArgument, rvksPolyGFGetSize_8u(0x7FFFFFFF - 20, w.outInt())),
        ROW("PolyInit null field", StatusNullPointer, rvksPolyGFInit_8u(nullptr, 4, w.freshPoly())),
        ROW("PolyInit null poly", StatusNullPointer, rvksPolyGFInit_8u(w.gf256(), 4, nullptr)),
        ROW("PolyInit negative degree", StatusBadArgument, rvksPolyGFInit_8u(w.gf256(), -1, w.freshPoly())),
        ROW("PolyInit negative degree before the tag", StatusBadArgument, rvksPolyGFInit_8u(w.polyAsField(), -1, w.freshPoly())),
        ROW("PolyInit wrong kind", StatusContextMismatch, rvksPolyGFInit_8u(w.polyAsField(), 4, w.freshPoly())),
        ROW("PolyInit wrong kind, over a polynomial in use", StatusContextMismatch, rvksPolyGFInit_8u(w.polyAsField(), 4, w.pr())),
        ROW("PolyGetRef null poly", StatusNullPointer, rvksPolyGFGetRef_8u(w.outCoeffs(), w.outInt(), w.outField(), nullptr)),
        ROW("PolyGetRef wrong kind", StatusContextMismatch, rvksPolyGFGetRef_8u(w.outCoeffs(), w.outInt(), w.outField(), w.fieldAsPoly())),
        ROW("PolySetCoeffs null coefficients", StatusNullPointer, rvksPolyGFSetCoeffs_8u(nullptr, 2, w.pr())),
        ROW("PolySetCoeffs null poly", StatusNullPointer, rvksPolyGFSetCoeffs_8u(w.msg(), 2, nullptr)),
        ROW("PolySetCoeffs wrong kind", StatusContextMismatch, rvksPolyGFSetCoeffs_8u(w.msg(), 2, const_cast<PolyGF*>(w.fieldAsPoly()))),
        ROW("PolySetCoeffs negative degree", StatusBadArgument, rvksPolyGFSetCoeffs_8u(w.msg(), -1, w.pr())),
        ROW("PolySetCoeffs degree past capacity", StatusBadArgument, rvksPolyGFSetCoeffs_8u(w.msg(), 9, w.pr())),
        ROW("PolySetDegree null poly", StatusNullPointer, rvksPolyGFSetDegree_8u(2, nullptr)),
        ROW("PolySetDegree wrong kind", StatusContextMismatch, rvksPolyGFSetDegree_8u(2, const_cast<PolyGF*>(w.fieldAsPoly()))),
        ROW("PolySetDegree negative", StatusBadArgument, rvksPolyGFSetDegree_8u(-1, w.pa())),
        ROW("PolySetDegree past capacity", StatusBadArgument, rvksPolyGFSetDegree_8u(9, w.pa())),
        ROW("PolyCopy null destination", StatusNullPointer, rvksPolyGFCopy_8u(w.pa(), nullptr)),
        ROW("PolyCopy null source", StatusNullPointer, rvksPolyGFCopy_8u(nullptr, w.pr())),
        ROW("PolyCopy null destination before a wrong source", StatusNullPointer, rvksPolyGFCopy_8u(w.fieldAsPoly(), nullptr)),
        ROW("PolyCopy wrong destination", StatusContextMismatch, rvksPolyGFCopy_8u(w.pa(), const_cast<PolyGF*>(w.fieldAsPoly()))),
        ROW("PolyCopy wrong source", StatusContextMismatch, rvksPolyGFCopy_8u(w.fieldAsPoly(), w.pr())),
        ROW("PolyCopy no room", StatusCapacityError, rvksPolyGFCopy_8u(w.pa(), w.p1())),

        // ---- polynomial arithmetic
        ROW("PolyAdd null result", StatusNullPointer, rvksPolyGFAdd_8u(w.pa(), w.pb(), nullptr)),
        ROW("PolyAdd null a", StatusNullPointer, rvksPolyGFAdd_8u(nullptr, w.pb(), w.pr())),
        ROW("PolyAdd null b", StatusNullPointer, rvksPolyGFAdd_8u(w.pa(), nullptr, w.pr())),
        ROW("PolyAdd wrong a", StatusContextMismatch, rvksPolyGFAdd_8u(w.fieldAsPoly(), w.pb(), w.pr())),
        ROW("PolyAdd wrong b", StatusContextMismatch, rvksPolyGFAdd_8u(w.pa(), w.fieldAsPoly(), w.pr())),
        ROW("PolyAdd wrong result", StatusContextMismatch, rvksPolyGFAdd_8u(w.pa(), w.pb(), const_cast<PolyGF*>(w.fieldAsPoly()))),
        ROW("PolyAdd no room", StatusCapacityError, rvksPolyGFAdd_8u(w.pa(), w.pb(), w.p1())),
        ROW("PolySub null result", StatusNullPointer, rvksPolyGFSub_8u(w.pa(), w.pb(), nullptr)),
        ROW("PolySub wrong a", StatusContextMismatch, rvksPolyGFSub_8u(w.fieldAsPoly(), w.pb(), w.pr())),
        ROW("PolySub no room", StatusCapacityError, rvksPolyGFSub_8u(w.pa(), w.pb(), w.p1())),
        ROW("PolyMul null result", StatusNullPointer, rvksPolyGFMul_8u(w.pa(), w.pb(), nullptr)),
        ROW("PolyMul null a", StatusNullPointer, rvksPolyGFMul_8u(nullptr, w.pb(), w.pr())),
        ROW("PolyMul wrong b", StatusContextMismatch, rvksPolyGFMul_8u(w.pa(), w.fieldAsPoly(), w.pr())),
        ROW("PolyMul coefficient outside the field", StatusOutOfRange, rvksPolyGFMul_8u(w.pHigh(), w.pb(), w.pr())),
        ROW("PolyMul no room", StatusCapacityError, rvksPolyGFMul_8u(w.pa(), w.pb(), w.p1())),
        ROW("PolyDiv null dividend", StatusNullPointer, rvksPolyGFDiv_8u(nullptr, w.pb(), w.pr(), w.p1())),
        ROW("PolyDiv null remainder", StatusNullPointer, rvksPolyGFDiv_8u(w.pa(), w.pb(), w.pr(), nullptr)),
        ROW("PolyDiv wrong quotient", StatusContextMismatch, rvksPolyGFDiv_8u(w.pa(), w.pb(), const_cast<PolyGF*>(w.fieldAsPoly()), w.p1())),
        ROW("PolyDiv coefficient outside the field", StatusOutOfRange, rvksPolyGFDiv_8u(w.pHigh(), w.pb(), w.pr(), w.p1())),
        ROW("PolyDiv no room for the quotient", StatusCapacityError, rvksPolyGFDiv_8u(w.pa(), w.pb(), w.p1(), w.pr())),
        ROW("PolyDiv no room for the remainder", StatusCapacityError, rvksPolyGFDiv_8u(w.pa(), w.pb(), w.pr(), w.p1())),
        ROW("PolyMod null remainder", StatusNullPointer, rvksPolyGFMod_8u(w.pa(), w.pb(), nullptr)),
        ROW("PolyMod wrong divisor", StatusContextMismatch, rvksPolyGFMod_8u(w.pa(), w.fieldAsPoly(), w.pr())),
        ROW("PolyMod coefficient outside the field", StatusOutOfRange, rvksPolyGFMod_8u(w.pHigh(), w.pb(), w.pr())),
        ROW("PolyMod no room", StatusCapacityError, rvksPolyGFMod_8u(w.pa(), w.pb(), w.p1())),
        ROW("PolyDerive null result", StatusNullPointer, rvksPolyGFDerive_8u(w.pa(), nullptr)),
        ROW("PolyDerive null source", StatusNullPointer, rvksPolyGFDerive_8u(nullptr, w.pr())),
        ROW("PolyDerive wrong source", StatusContextMismatch, rvksPolyGFDerive_8u(w.fieldAsPoly(), w.pr())),
        ROW("PolyDerive no room", StatusCapacityError, rvksPolyGFDerive_8u(w.pa(), w.p1())),
        ROW("PolyShlC null result", StatusNullPointer, rvksPolyGFShlC_8u(w.pa(), 1, nullptr)),
        ROW("PolyShlC wrong source", StatusContextMismatch, rvksPolyGFShlC_8u(w.fieldAsPoly(), 1, w.pr())),
        ROW("PolyShlC negative shift", StatusNegativeShift, rvksPolyGFShlC_8u(w.pa(), -1, w.pr())),
        ROW("PolyShlC no room", StatusCapacityError, rvksPolyGFShlC_8u(w.pa(), 5, w.pr())),
        ROW("PolyShlC shift near INT_MAX", StatusCapacityError, rvksPolyGFShlC_8u(w.pa(), 0x7FFFFFFF, w.pr())),
        ROW("PolyShrC null source", StatusNullPointer, rvksPolyGFShrC_8u(nullptr, 1, w.pr())),
        ROW("PolyShrC wrong result", StatusContextMismatch, rvksPolyGFShrC_8u(w.pa(), 1, const_cast<PolyGF*>(w.fieldAsPoly()))),
        ROW("PolyShrC negative shift", StatusNegativeShift, rvksPolyGFShrC_8u(w.pa(), -5, w.pr())),
        ROW("PolyShrC no room", StatusCapacityError, rvksPolyGFShrC_8u(w.pa(), 1, w.p1())),
        ROW("PolyValue null value", StatusNullPointer, rvksPolyGFValue_8u(w.pa(), 3, nullptr)),
        ROW("PolyValue null poly", StatusNullPointer, rvksPolyGFValue_8u(nullptr, 3, w.outByte())),
        ROW("PolyValue wrong kind", StatusContextMismatch, rvksPolyGFValue_8u(w.fieldAsPoly(), 3, w.outByte())),
        ROW("PolyValue point outside the field", StatusOutOfRange, rvksPolyGFValue_8u(w.pSmall(), 16, w.outByte())),
        ROW("PolyValue coefficient outside the field", StatusOutOfRange, rvksPolyGFValue_8u(w.pHigh(), 3, w.outByte())),

        // ---- GCD, roots and the two tests
        ROW("PolyGCD null result", StatusNullPointer, rvksPolyGFGCD_8u(w.pa(), w.pb(), nullptr)),
        ROW("PolyGCD wrong b", StatusContextMismatch, rvksPolyGFGCD_8u(w.pa(), w.fieldAsPoly(), w.pr())),
        ROW("PolyGCD coefficient outside the field", StatusOutOfRange, rvksPolyGFGCD_8u(w.pHigh(), w.pb(), w.pr())),
        ROW("PolyGCD no room", StatusCapacityError, rvksPolyGFGCD_8u(w.pa(), w.pb(), w.p1())),
        ROW("PolyRoots null roots", StatusNullPointer, rvksPolyGFRoots_8u(w.pa(), nullptr, w.outInt())),
        ROW("PolyRoots null count", StatusNullPointer, rvksPolyGFRoots_8u(w.pa(), w.roots(), nullptr)),
        ROW("PolyRoots null poly", StatusNullPointer, rvksPolyGFRoots_8u(nullptr, w.roots(), w.outInt())),
        ROW("PolyRoots wrong kind", StatusContextMismatch, rvksPolyGFRoots_8u(w.fieldAsPoly(), w.roots(), w.outInt())),
        ROW("PolyRoots coefficient outside the field", StatusOutOfRange, rvksPolyGFRoots_8u(w.pHigh(), w.roots(), w.outInt())),
        ROW("PolyIrreducible null poly", StatusNullPointer, rvksPolyGFIrreducible_8u(nullptr, w.outInt())),
        ROW("PolyIrreducible null answer", StatusNullPointer, rvksPolyGFIrreducible_8u(w.pIrr(), nullptr)),
        ROW("PolyIrreducible wrong kind", StatusContextMismatch, rvksPolyGFIrreducible_8u(w.fieldAsPoly(), w.outInt())),
        ROW("PolyIrreducible coefficient outside the field", StatusOutOfRange, rvksPolyGFIrreducible_8u(w.pHigh(), w.outInt())),
        ROW("PolyIrreducible block refused", StatusMemoryError,
            refusing(1, [&] { return rvksPolyGFIrreducible_8u(w.pIrr(), w.outInt()); })),
        ROW("PolyIrreducible last block refused", StatusMemoryError,
            refusing(4, [&] { return rvksPolyGFIrreducible_8u(w.pIrr(), w.outInt()); })),
        ROW("PolyPrimitive null poly", StatusNullPointer, rvksPolyGFPrimitive_8u(nullptr, 0, w.outInt())),
        ROW("PolyPrimitive null answer", StatusNullPointer, rvksPolyGFPrimitive_8u(w.pIrr(), 0, nullptr)),
        ROW("PolyPrimitive wrong kind", StatusContextMismatch, rvksPolyGFPrimitive_8u(w.fieldAsPoly(), 0, w.outInt())),
        ROW("PolyPrimitive coefficient outside the field", StatusOutOfRange, rvksPolyGFPrimitive_8u(w.pHigh(), 0, w.outInt())),
        ROW("PolyPrimitive degree above 32", StatusOutOfRange, rvksPolyGFPrimitive_8u(w.p40(), 1, w.outInt())),
        ROW("PolyPrimitive irreducibility block refused", StatusMemoryError,
            refusing(2, [&] { return rvksPolyGFPrimitive_8u(w.pIrr(), 0, w.outInt()); })),

        // ---- encoder
        ROW("RSEncodeGetSize null size", StatusNullPointer, rvksRSEncodeGetSize_8u(1, 1, nullptr)),
        ROW("RSEncodeGetSize n 1", StatusOutOfRange, rvksRSEncodeGetSize_8u(1, 1, w.outInt())),
        ROW("RSEncodeGetSize n 256", StatusOutOfRange, rvksRSEncodeGetSize_8u(256, 200, w.outInt())),
        ROW("RSEncodeGetSize k 0", StatusOutOfRange, rvksRSEncodeGetSize_8u(10, 0, w.outInt())),
        ROW("RSEncodeGetSize k n", StatusOutOfRange, rvksRSEncodeGetSize_8u(10, 10, w.outInt())),
        ROW("RSEncodeInit null field", StatusNullPointer, rvksRSEncodeInit_8u(15, 11, nullptr, 2, w.freshEnc())),
        ROW("RSEncodeInit null encoder", StatusNullPointer, rvksRSEncodeInit_8u(15, 11, w.gf16(), 2, nullptr)),
        ROW("RSEncodeInit wrong field", StatusContextMismatch, rvksRSEncodeInit_8u(15, 11, w.polyAsField(), 2, w.freshEnc())),
        ROW("RSEncodeInit n q", StatusOutOfRange, rvksRSEncodeInit_8u(16, 11, w.gf16(), 2, w.freshEnc())),
        ROW("RSEncodeInit k n", StatusOutOfRange, rvksRSEncodeInit_8u(15, 15, w.gf16(), 2, w.freshEnc())),
        ROW("RSEncodeInit root 0", StatusBadArgument, rvksRSEncodeInit_8u(15, 11, w.gf16(), 0, w.freshEnc())),
        ROW("RSEncodeInit root q", StatusBadArgument, rvksRSEncodeInit_8u(15, 11, w.gf16(), 16, w.freshEnc())),
        ROW("RSEncodeInit n q, over an encoder in use", StatusOutOfRange, rvksRSEncodeInit_8u(16, 11, w.gf16(), 2, w.enc())),
        ROW("RSEncodeGetBufferSize null encoder", StatusNullPointer, rvksRSEncodeGetBufferSize_8u(nullptr, w.outInt())),
        ROW("RSEncodeGetBufferSize null size", StatusNullPointer, rvksRSEncodeGetBufferSize_8u(w.enc(), nullptr)),
        ROW("RSEncodeGetBufferSize wrong kind", StatusContextMismatch, rvksRSEncodeGetBufferSize_8u(w.decAsEnc(), w.outInt())),
        ROW("RSEncode null message", StatusNullPointer, rvksRSEncode_8u(nullptr, w.cw(), w.enc(), w.work())),
        ROW("RSEncode null codeword", StatusNullPointer, rvksRSEncode_8u(w.msg(), nullptr, w.enc(), w.work())),
        ROW("RSEncode null encoder", StatusNullPointer, rvksRSEncode_8u(w.msg(), w.cw(), nullptr, w.work())),
        ROW("RSEncode null work", StatusNullPointer, rvksRSEncode_8u(w.msg(), w.cw(), w.enc(), nullptr)),
        ROW("RSEncode wrong kind", StatusContextMismatch, rvksRSEncode_8u(w.msg(), w.cw(), w.decAsEnc(), w.work())),
        ROW("RSEncode message outside the field", StatusOutOfRange, rvksRSEncode_8u(w.msgBad(), w.cw(), w.enc(), w.work())),
        ROW("RSEncode message outside the field, in place", StatusOutOfRange,
            rvksRSEncode_8u(w.msgBad(), w.msgBad(), w.enc(), w.work())),

        // ---- decoder
        ROW("RSDecodeGetSize null size", StatusNullPointer, rvksRSDecodeGetSize_8u(0, 0, nullptr)),
        ROW("RSDecodeGetSize n 256", StatusOutOfRange, rvksRSDecodeGetSize_8u(256, 200, w.outInt())),
        ROW("RSDecodeGetSize k 0", StatusOutOfRange, rvksRSDecodeGetSize_8u(10, 0, w.outInt())),
        ROW("RSDecodeInit null field", StatusNullPointer, rvksRSDecodeInit_8u(15, 11, nullptr, 2, w.freshDec())),
        ROW("RSDecodeInit null decoder", StatusNullPointer, rvksRSDecodeInit_8u(15, 11, w.gf16(), 2, nullptr)),
        ROW("RSDecodeInit wrong field", StatusContextMismatch, rvksRSDecodeInit_8u(15, 11, w.polyAsField(), 2, w.freshDec())),
        ROW("RSDecodeInit n q", StatusOutOfRange, rvksRSDecodeInit_8u(16, 11, w.gf16(), 2, w.freshDec())),
        ROW("RSDecodeInit k 0", StatusOutOfRange, rvksRSDecodeInit_8u(15, 0, w.gf16(), 2, w.freshDec())),
        ROW("RSDecodeInit root 0", StatusBadArgument, rvksRSDecodeInit_8u(15, 11, w.gf16(), 0, w.freshDec())),
        ROW("RSDecodeInit root q", StatusBadArgument, rvksRSDecodeInit_8u(15, 11, w.gf16(), 16, w.freshDec())),
        ROW("RSDecodeInit root 0, over a decoder in use", StatusBadArgument, rvksRSDecodeInit_8u(15, 11, w.gf16(), 0, w.dec())),
        ROW("RSDecodeBMGetBufferSize null decoder", StatusNullPointer, rvksRSDecodeBMGetBufferSize_8u(nullptr, w.outInt())),
        ROW("RSDecodeBMGetBufferSize null size", StatusNullPointer, rvksRSDecodeBMGetBufferSize_8u(w.dec(), nullptr)),
        ROW("RSDecodeBMGetBufferSize wrong kind", StatusContextMismatch, rvksRSDecodeBMGetBufferSize_8u(w.encAsDec(), w.outInt())),
        ROW("RSDecodeEEGetBufferSize null decoder", StatusNullPointer, rvksRSDecodeEEGetBufferSize_8u(nullptr, w.outInt())),
        ROW("RSDecodeEEGetBufferSize null size", StatusNullPointer, rvksRSDecodeEEGetBufferSize_8u(w.dec(), nullptr)),
        ROW("RSDecodeEEGetBufferSize wrong kind", StatusContextMismatch, rvksRSDecodeEEGetBufferSize_8u(w.encAsDec(), w.outInt())),
        ROW("RSDecodeBM null codeword", StatusNullPointer, rvksRSDecodeBM_8u(w.erasOk(), 2, nullptr, w.dec(), w.work())),
        ROW("RSDecodeBM null decoder", StatusNullPointer, rvksRSDecodeBM_8u(w.erasOk(), 2, w.cw(), nullptr, w.work())),
        ROW("RSDecodeBM null work", StatusNullPointer, rvksRSDecodeBM_8u(w.erasOk(), 2, w.cw(), w.dec(), nullptr)),
        ROW("RSDecodeBM wrong kind", StatusContextMismatch, rvksRSDecodeBM_8u(w.erasOk(), 2, w.cw(), w.encAsDec(), w.work())),
        ROW("RSDecodeBM too many erasures", StatusBadArgument, rvksRSDecodeBM_8u(w.erasFive(), 5, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeBM negative count", StatusBadArgument, rvksRSDecodeBM_8u(w.erasOk(), -1, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeBM erasure at n", StatusBadArgument, rvksRSDecodeBM_8u(w.erasAtN(), 3, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeBM negative erasure", StatusBadArgument, rvksRSDecodeBM_8u(w.erasNegative(), 2, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeBM byte outside the field", StatusOutOfRange, rvksRSDecodeBM_8u(nullptr, 0, w.cwBad(), w.dec(), w.work())),
        WORK_ROW("RSDecodeBM uncorrectable", StatusUncorrectable, rvksRSDecodeBM_8u(nullptr, 0, w.cwUncorrectable(), w.dec(), w.work())),
        ROW("RSDecodeEE null codeword", StatusNullPointer, rvksRSDecodeEE_8u(w.erasOk(), 2, nullptr, w.dec(), w.work())),
        ROW("RSDecodeEE null decoder", StatusNullPointer, rvksRSDecodeEE_8u(w.erasOk(), 2, w.cw(), nullptr, w.work())),
        ROW("RSDecodeEE null work", StatusNullPointer, rvksRSDecodeEE_8u(w.erasOk(), 2, w.cw(), w.dec(), nullptr)),
        ROW("RSDecodeEE wrong kind", StatusContextMismatch, rvksRSDecodeEE_8u(w.erasOk(), 2, w.cw(), w.encAsDec(), w.work())),
        ROW("RSDecodeEE too many erasures", StatusBadArgument, rvksRSDecodeEE_8u(w.erasFive(), 5, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeEE erasure at n", StatusBadArgument, rvksRSDecodeEE_8u(w.erasAtN(), 3, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeEE negative erasure", StatusBadArgument, rvksRSDecodeEE_8u(w.erasNegative(), 2, w.cw(), w.dec(), w.work())),
        ROW("RSDecodeEE byte outside the field", StatusOutOfRange, rvksRSDecodeEE_8u(nullptr, 0, w.cwBad(), w.dec(), w.work())),
        WORK_ROW("RSDecodeEE uncorrectable", StatusUncorrectable, rvksRSDecodeEE_8u(nullptr, 0, w.cwUncorrectable(), w.dec(), w.work())),
    };
}

// The parameter is an index into rows(), not a Row, and the fixture itself holds no state. World
// and table are locals of the test body, so nothing carries over from one row to the next through
// this class.
class Atomicity : public ::testing::TestWithParam<size_t> {};

// Photographs the world, makes the one failing call, photographs it again and compares block by
// block. The status, the untouched memory and the released working blocks are checked separately,
// so one run can report a wrong status together with the blocks that were changed.
TEST_P(Atomicity, FailingCallChangesNothing)
{
    // The table needs a name of its own because row below is a reference into it. Binding that
    // reference straight to rows()[GetParam()] would leave it dangling, since the temporary vector
    // dies at the end of that statement.
    const std::vector<Row> table = rows();
    // The index is not checked here. It is in range because the instantiation below generates 0 up
    // to, but not including, rows().size(), and rows() gives the same number of entries each time.
    const Row& row = table[GetParam()];
    // Adds the row's readable name to the failures reported from here to the end of the test,
    // which otherwise would show only expressions such as s and row.want.
    SCOPED_TRACE(row.name);
    // Built before the call and therefore before a refusing row arms its failure, so constructing
    // the world does not use up any of the k requests that are being counted.
    World w;
    // Has to come before the call. The snapshot is held as separate byte vectors, so what the call
    // writes into the world later cannot alter this reference copy.
    const std::vector<Bytes> before = w.snapshot();
    // The accessors in the row's arguments are evaluated inside this call, after the first
    // snapshot. An accessor that modified a compared block would therefore show up as a change
    // made by the export, so accessors have to leave those blocks as they found them.
    const Status s = row.call(w);
    // A wrong status does not end the test. The comparison below still runs and shows whether the
    // call also wrote something, for instance when it succeeded where it should have failed.
    EXPECT_EQ(s, row.want);
    // Blocks are paired with the first snapshot by position alone, so snapshot() has to list them
    // in the same order both times, and blockName(i) has to follow that order too.
    const std::vector<Bytes> after = w.snapshot();
    // This one is an ASSERT because the loop indexes both lists with the same i. If the second
    // list were longer, going on would read past the end of the first.
    ASSERT_EQ(after.size(), before.size());
    // Goes through all the blocks even after a mismatch, so a call that damages both an out-value
    // and a context is reported with both names in a single run.
    for (size_t i = 0; i < after.size(); ++i) {
        // The null test must come first, since constructing a std::string from a null pointer is
        // undefined. For "RSDecodeBM uncorrectable" the block named "work buffer" is passed over
        // while the codeword is still compared; for a plain ROW nothing is passed over.
        if (row.scratch && std::string(row.scratch) == w.blockName(i)) continue;
        // Compares with == inside EXPECT_TRUE, so a failure prints the name of the block and not
        // the contents of two long byte vectors. Vector equality covers the length as well as the
        // bytes.
        EXPECT_TRUE(after[i] == before[i]) << "changed: " << w.blockName(i);
    }
    // A failing call must also give back its working memory, which the snapshots need not reveal.
    // In "GFInit primitivity block refused" the fifth request fails, so whatever the four before
    // it obtained has to be released on the error path. The check runs for all rows, including
    // those where nothing was refused.
    EXPECT_EQ(rvkcore::testing::liveBlocks(), 0);
}

// GoogleTest calls this for each parameter to name the test. Such names may hold only letters,
// digits and underscores and must be unique within the suite, so two rows that differ only in
// punctuation would collide: "a-b" and "a b" both become "a_b".
std::string rowName(const ::testing::TestParamInfo<size_t>& info)
{
    // Copies the text into a string of its own, which the loop below can edit and which outlives
    // the temporary table made by this call to rows().
    std::string n = rows()[info.param].name;
    // Replaces characters one for one, without merging runs: "GFInit m -1" becomes "GFInit_m__1",
    // with one underscore for the space and one for the minus sign. The cast to unsigned char is
    // needed because isalnum is undefined for negative values other than EOF, and plain char may
    // be signed.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Range leaves out its upper end, so the last index is rows().size() - 1, and a row added to the
// table gets its test without a change here. The start is written size_t{0} because both bounds
// must have the same type for the template to deduce it. A single case can be picked by name, for
// example EveryExport/Atomicity.FailingCallChangesNothing/GFDiv_by_zero.
INSTANTIATE_TEST_SUITE_P(EveryExport, Atomicity, ::testing::Range(size_t{0}, rows().size()), rowName);

// Every export that can fail has at least one row (the version query cannot).
TEST(AtomicityTable, CoversEveryExport)
{
    // These are prefixes of row names, kept by hand: a new export comes under this check only once
    // its name is added here. Three entries end in a space on purpose. Without it "RSEncode" would
    // be satisfied by "RSEncodeInit null field", and "RSDecodeBM" by "RSDecodeBMGetBufferSize null
    // size", even if the encode or decode call itself had no row.
    const char* exports[] = {
        "GFGetSize", "GFInit", "GFAdd", "GFSub", "GFMul", "GFDiv", "GFNeg", "GFInv", "GFPow", "GFExpAlpha",
        "GFLogAlpha", "PolyGetSize", "PolyInit", "PolyGetRef", "PolySetCoeffs", "PolySetDegree", "PolyCopy",
        "PolyAdd", "PolySub", "PolyMul", "PolyDiv", "PolyMod", "PolyDerive", "PolyShlC", "PolyShrC", "PolyValue",
        "PolyGCD", "PolyRoots", "PolyIrreducible", "PolyPrimitive", "RSEncodeGetSize", "RSEncodeInit",
        "RSEncodeGetBufferSize", "RSEncode ", "RSDecodeGetSize", "RSDecodeInit", "RSDecodeBMGetBufferSize",
        "RSDecodeEEGetBufferSize", "RSDecodeBM ", "RSDecodeEE "};
    for (const char* e : exports) {
        // Starts again at false for each prefix, so a match for one export cannot stand in for the
        // next.
        bool found = false;
        // rfind with position 0 can match only at the very start, so comparing its result with 0
        // is a prefix test: "GFInv" matches "GFInv of zero" but not "GFInit m 9". The |= keeps an
        // earlier hit when later rows do not match. The temporary table lives until the loop ends
        // because the range-based for holds on to it.
        for (const Row& r : rows()) found |= std::string(r.name).rfind(e, 0) == 0;
        // Does not stop at the first gap, so one run names all the exports that lack a row.
        EXPECT_TRUE(found) << e;
    }
}

} // namespace
