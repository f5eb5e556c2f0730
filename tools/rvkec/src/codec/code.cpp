// SPDX-License-Identifier: MIT
// Building the field, encoder and decoder records through the public API, and
// the RowCodec that drives rvksRSEncode_8u and the two decoders.
#include "codec/code.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "common/errors.h"

namespace rvkec::tool {
namespace {

std::string hex(unsigned v)
{
    // "0x", at most eight digits and the terminator take 11 bytes, so 16 hold the text of a 32-bit
    // value.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// `what` is a plain string so that the calls on every row build nothing.
void check(Status s, const char* what)
{
    // Each status but StatusOk becomes an exception here. A caller that gives one status a meaning
    // of its own, as decode does with StatusUncorrectable, has to test for it before calling this.
    if (s != StatusOk)
        throw ToolError(std::string(what) + " failed (status " + std::to_string(static_cast<int>(s)) + ")");
}

// The shared records are reached through code_, a reference, so the Code must outlive its codecs.
// Both work buffers are written without a lock: one object serves one thread at a time.
class LibraryRowCodec final : public RowCodec {
public:
    LibraryRowCodec(const Code& code, DecoderKind kind) : code_(code), kind_(kind) {}

    void encode(const uint8_t* message, uint8_t* row, int rowLength) override
    {
        // Throws unless prepareRowLength has run for this length.
        const Code::Records& r = code_.records(rowLength);
        // The library is asked for a size only when the row length changes. The buffer grows but
        // never shrinks, so going from full rows to a shorter last block and back allocates
        // nothing new. The length is noted last: if sizing or allocation throws, the next call
        // tries again.
        if (rowLength != encodeSized_) {
            int size = 0;
            check(rvksRSEncodeGetBufferSize_8u(r.enc(), &size), "sizing the encoder's work buffer");
            if (encodeWork_.size() < static_cast<size_t>(size)) encodeWork_ = LineBuffer(static_cast<size_t>(size));
            encodeSized_ = rowLength;
        }
        check(rvksRSEncode_8u(message, row, r.enc(), encodeWork_.data()), "encoding");
    }

    bool decode(uint8_t* row, int rowLength, const int* erasures, int erasureCount) override
    {
        const Code::Records& r = code_.records(rowLength);
        const bool bm = kind_ == DecoderKind::BerlekampMassey;
        if (rowLength != decodeSized_) {
            int size = 0;
            // kind_ stays the same for the life of the codec, so decodeWork_ is only ever sized
            // for one of the two decoders.
            check(bm ? rvksRSDecodeBMGetBufferSize_8u(r.dec(), &size) : rvksRSDecodeEEGetBufferSize_8u(r.dec(), &size),
                  "sizing the decoder's work buffer");
            if (decodeWork_.size() < static_cast<size_t>(size)) decodeWork_ = LineBuffer(static_cast<size_t>(size));
            decodeSized_ = rowLength;
        }
        const Status s = bm ? rvksRSDecodeBM_8u(erasures, erasureCount, row, r.dec(), decodeWork_.data())
                            : rvksRSDecodeEE_8u(erasures, erasureCount, row, r.dec(), decodeWork_.data());
        // A row with too much damage is an ordinary outcome, told to the caller as false. This has
        // to come before check, which would throw for it.
        if (s == StatusUncorrectable) return false;
        check(s, "decoding");
        return true;
    }

    int parity() const override { return code_.params().parity(); }

private:
    const Code& code_;
    DecoderKind kind_;
    LineBuffer encodeWork_;
    LineBuffer decodeWork_;
    int encodeSized_ = 0; // the row length the work buffers were sized for
    int decodeSized_ = 0;
};

} // namespace

LineBuffer::LineBuffer(size_t size) : size_(size)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 100 becomes (100 + 63) / 64
    // * 64 = 128. A size of 0 stays 0 here and gets one line below, so data() is not null even
    // then; size_ keeps the size asked for.
    const size_t rounded = (size + kLine - 1) / kLine * kLine;
    void* p = std::aligned_alloc(kLine, rounded == 0 ? kLine : rounded);
    if (!p) throw std::bad_alloc();
    bytes_.reset(static_cast<uint8_t*>(p));
}

// Memory from aligned_alloc has to go back through free; the default deleter of unique_ptr would
// use delete.
void LineBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

Field::Field(uint16_t poly)
{
    // Only bit 8 may be set above the low byte: 0x11D passes, 0x1D (shift gives 0) and 0x21D
    // (gives 2) do not. The loop below copies bits 0 to 8 and would silently drop higher ones.
    if ((poly >> 8) != 1) throw ToolError("field polynomial " + hex(poly) + ": the degree must be 8");
    int size = 0;
    check(rvksGFGetSize_8u(8, &size), "sizing the field");
    block_ = LineBuffer(static_cast<size_t>(size));
    uint8_t coeffs[9];
    // Lowest power first: 0x11D gives 1,0,1,1,1,0,0,0,1.
    for (int i = 0; i <= 8; ++i) coeffs[i] = (poly >> i) & 1;
    const Status s = rvksGFInit_8u(8, coeffs, reinterpret_cast<GFContext*>(block_.data()));
    if (s == StatusBadArgument)
        throw ToolError("field polynomial " + hex(poly) + " is not irreducible (or the field cannot be built)");
    check(s, "building the field");
}

uint8_t Field::alpha() const { return alphaPower(1); }

uint8_t Field::alphaPower(int e) const
{
    // The powers of the primitive element repeat after 255. The remainder keeps the sign of e in
    // C++, so -1 stays -1 and is lifted to 254, while 255 becomes 0.
    e %= 255;
    if (e < 0) e += 255;
    uint8_t r = 0;
    check(rvksGFExpAlpha_8u(static_cast<uint8_t>(e), &r, context()), "a power of the primitive element");
    return r;
}

Code::Code(const Params& p, DecoderKind kind) : params_(p), kind_(kind), field_(p.fieldPoly)
{
    prepareRowLength(p.n);
}

void Code::prepareRowLength(int rowLength)
{
    // At least one message byte must remain: with 32 parity bytes and n = 255, lengths 33 to 255
    // are accepted.
    if (rowLength <= params_.parity() || rowLength > params_.n)
        throw ToolError("internal error: rows of " + std::to_string(rowLength) + " bytes");
    // A filled slot is never rebuilt, so references handed out by records() stay valid.
    if (byLength_[static_cast<size_t>(rowLength)]) return;
    const int n = rowLength;
    // The parity count is kept and only the message shrinks: with 32 parity bytes, a row of 100 is
    // RS(100,68).
    const int k = rowLength - params_.parity();
    auto r = std::make_unique<Records>();
    r->n = n;
    int size = 0;
    check(rvksRSEncodeGetSize_8u(n, k, &size), "sizing the encoder");
    r->encoder = LineBuffer(static_cast<size_t>(size));
    const Status se = rvksRSEncodeInit_8u(n, k, field_.context(), params_.firstRoot,
                                          reinterpret_cast<RSEncodeContext*>(r->encoder.data()));
    if (se == StatusBadArgument) throw ToolError("first root " + std::to_string(params_.firstRoot) + " is not usable");
    const std::string code = "RS(" + std::to_string(n) + "," + std::to_string(k) + ")";
    check(se, ("preparing the encoder for " + code).c_str());
    check(rvksRSDecodeGetSize_8u(n, k, &size), "sizing the decoder");
    r->decoder = LineBuffer(static_cast<size_t>(size));
    check(rvksRSDecodeInit_8u(n, k, field_.context(), params_.firstRoot,
                              reinterpret_cast<RSDecodeContext*>(r->decoder.data())),
          ("preparing the decoder for " + code).c_str());
    // The slot is filled only after both records are complete; a throw on the way leaves it empty
    // and the length unprepared.
    byLength_[static_cast<size_t>(rowLength)] = std::move(r);
}

const Code::Records& Code::records(int rowLength) const
{
    // The range is tested before the array is indexed; a length inside it that was never prepared
    // throws as well.
    if (rowLength > 0 && rowLength < 256 && byLength_[static_cast<size_t>(rowLength)])
        return *byLength_[static_cast<size_t>(rowLength)];
    throw ToolError("internal error: no records for rows of " + std::to_string(rowLength) + " bytes");
}

std::unique_ptr<RowCodec> Code::worker() const
{
    return std::make_unique<LibraryRowCodec>(*this, kind_);
}

std::string polyText(uint16_t poly)
{
    std::string s;
    // Highest power first: 0x11D reads "x^8 + x^4 + x^3 + x^2 + 1", and a mask of 0 reads "0".
    for (int e = 15; e >= 0; --e) {
        if (!((poly >> e) & 1)) continue;
        if (!s.empty()) s += " + ";
        s += e == 0 ? "1" : e == 1 ? "x" : "x^" + std::to_string(e);
    }
    return s.empty() ? "0" : s;
}

} // namespace rvkec::tool
