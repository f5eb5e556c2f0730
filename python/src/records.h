// SPDX-License-Identifier: MIT
// The module's owners of the library's records: each record lives in a block
// of its own that never moves (records point into themselves), held by a
// C++ object that Python wraps. Only include/rvkec.h is used.
#ifndef RVKEC_PYTHON_RECORDS_H
#define RVKEC_PYTHON_RECORDS_H

#include <rvkec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace rvkpy {

// A block on a cache-line boundary, rounded up to whole cache lines, so that
// the work buffers of different threads never share a line.
constexpr std::size_t kLine = 64;
struct BlockDeleter {
    void operator()(uint8_t* p) const noexcept { ::operator delete[](p, std::align_val_t{kLine}); }
};
using Block = std::unique_ptr<uint8_t[], BlockDeleter>;

inline Block allocateBlock(std::size_t size)
{
    const std::size_t rounded = (size + kLine - 1) / kLine * kLine;
    return Block(new (std::align_val_t{kLine}) uint8_t[rounded == 0 ? kLine : rounded]());
}

// A field GF(2^m), built from its polynomial as a bit mask (bit i: x^i).
struct FieldRec {
    int m = 0;
    unsigned q = 0;
    unsigned polynomial = 0;
    uint8_t alpha = 0;
    Block block;
    const GFContext* ctx() const { return reinterpret_cast<const GFContext*>(block.get()); }
};

// A Reed-Solomon code: the encoder and decoder records (shared read-only by
// every thread of a batch call) and the work buffer of the single calls, which
// run with the interpreter lock held and so one at a time: one buffer, of the
// largest of the three sizes, serves the encoder and both decoders.
struct CodeRec {
    std::shared_ptr<const FieldRec> field;
    int n = 0, k = 0;
    uint8_t firstRoot = 0;
    Block encoder, decoder;
    int encodeWork = 0, bmWork = 0, eeWork = 0;
    Block work;
    const RSEncodeContext* enc() const { return reinterpret_cast<const RSEncodeContext*>(encoder.get()); }
    const RSDecodeContext* dec() const { return reinterpret_cast<const RSDecodeContext*>(decoder.get()); }
};

enum class Algorithm { BerlekampMassey, Euclid };

// The batch calls (batch.cpp). They run without the interpreter lock and touch
// no Python object: the caller validates the arrays and passes raw memory.
// `threads` is the number of workers wanted (at least 1); the calling thread is
// one of them and coordinates: between its chunks, at most every few
// milliseconds, it asks `interrupted` (which may take the interpreter lock to
// look at pending signals) and, when that says so, every worker stops at its
// next chunk boundary and the call returns false. Each row's status goes to
// status[row].
struct Interrupt {
    virtual bool operator()() = 0;  // true: stop the batch
protected:
    ~Interrupt() = default;
};

bool encodeRows(const CodeRec& code, const uint8_t* messages, uint8_t* codewords, std::size_t count,
                unsigned threads, int32_t* status, Interrupt& interrupted);

// The erasures of a decode batch: none, a mask (one row of n bytes for every
// word, or one per word; a non-zero byte marks an erased position), or
// position lists (one for every word, or one per word: the positions of word
// r are list[offsets[r] .. offsets[r + 1])). Lists are passed to the decoder
// as given, a position listed twice included.
struct Erasures {
    const uint8_t* mask = nullptr;
    const int* list = nullptr;
    std::size_t listed = 0;               // entries of a list for every word
    const std::size_t* offsets = nullptr;  // count + 1 offsets into list: one list per word
    bool perRow = false;                  // a mask of one row per word
};

// words may be corrected itself (the same rows, decoded in place). counts,
// when given, receives the number of bytes that the decode of each row
// changed (0 for a row that failed).
bool decodeRows(const CodeRec& code, Algorithm algorithm, const uint8_t* words, uint8_t* corrected,
                const Erasures& erasures, std::size_t count, unsigned threads, int32_t* status, int32_t* counts,
                Interrupt& interrupted);

}  // namespace rvkpy

#endif
