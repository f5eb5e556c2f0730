// SPDX-License-Identifier: MIT
// The C++ interface built with exceptions off (-fno-exceptions): only the
// try_ forms and the non-throwing constructors exist, and they give the
// library's statuses and bytes.
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "rvkec.hpp"

// Checks the error-code side of the library in two stages. The static assertions fail the build if
// a throwing form can still be called, and main then exercises fields, polynomials and a
// Reed-Solomon encoder and decoder through their returned statuses. The runtime steps share
// buffers and build on one another: the encoded word is damaged, repaired, then damaged again, so
// their order matters. A failed check is counted and the run goes on; the count decides the exit
// code.
static_assert(!RVKEC_EXCEPTIONS, "this program is built with exceptions off");
// The throwing forms are not declared.
template <class F>
concept ElementMul = requires(const F& f) { f.mul(1, 2); };
template <class E>
concept Encodes = requires(E& e, std::span<uint8_t> c) { e.encode(c, c); };
template <class D>
concept Decodes = requires(D& d, std::span<uint8_t> c) { d.decode_bm(c); };
template <class P>
concept Degree = requires(const P& p) { p.degree(); };
// The unqualified call finds mul by argument-dependent lookup in the namespace of P.
template <class P>
concept PolyMul = requires(const P& a, P& r) { mul(a, a, r); };
static_assert(!ElementMul<rvkec::Field> && !Encodes<rvkec::Encoder> && !Decodes<rvkec::Decoder>);
static_assert(!Degree<rvkec::Poly> && !PolyMul<rvkec::Poly>);
static_assert(!std::is_constructible_v<rvkec::Field, unsigned>);
static_assert(std::is_nothrow_default_constructible_v<rvkec::Encoder>);

namespace {

int failures = 0;

void expect(bool ok, const char* what)
{
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace

int main()
{
    rvkec::Field gf;
    expect(gf.try_init(0x11Du) == StatusOk, "GF(256) from 0x11D");
    expect(gf.try_init(0x105u) == StatusBadArgument && gf.m() == 8, "a reducible polynomial, field kept");
    uint8_t r = 0;
    // Doubling 0x80 gives 0x100, which reduces by 0x11D to 0x1D.
    expect(gf.try_mul(0x80, 2, r) == StatusOk && r == 0x1D, "0x80 * 2");
    r = 0x55;
    expect(gf.try_inv(0, r) == StatusDivideByZero && r == 0x55, "inverse of zero, nothing written");

    rvkec::Poly p, q;
    // Lowest power first: 2 * 4 = 8 is the constant and 2 ^ 4 = 6 the coefficient of x.
    const std::array<uint8_t, 3> c{8, 6, 1}; // (x + 2)(x + 4)
    expect(p.try_init(gf, c) == StatusOk && q.try_init(gf, 1) == StatusOk, "polynomials");
    rvkec::Roots roots;
    expect(p.try_roots(roots) == StatusOk && roots.count == 2 && roots.values[0] == 2 && roots.values[1] == 4,
           "roots 2 and 4");
    // The square of p has degree 4, too large for q, which was set up with 1.
    expect(rvkec::try_mul(p, p, q) == StatusCapacityError, "a product with no room");
    expect(rvkec::try_mul(p, q, p) == StatusBadArgument, "a product onto its input");

    rvkec::Encoder enc;
    rvkec::Decoder dec;
    expect(enc.try_init(255, 223, gf, 2) == StatusOk && dec.try_init(255, 223, gf, 2) == StatusOk, "RS(255,223)");
    std::array<uint8_t, 223> message{};
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i);
    std::array<uint8_t, 255> sent{}, word{};
    expect(enc.try_encode(message, sent) == StatusOk, "encode");
    expect(std::memcmp(sent.data(), message.data(), message.size()) == 0, "systematic");
    // The rejected call gets the real codeword buffer, so the decoding checks below also need it
    // to leave sent intact.
    expect(enc.try_encode(std::span(message).first(222), sent) == StatusOutOfRange, "a short message");
    word = sent;
    // 255 - 223 = 32 check symbols correct up to 16 errors; the stride of 15 puts them at distinct
    // positions 0 to 225.
    for (int i = 0; i < 16; ++i) word[static_cast<size_t>(i * 15)] ^= 0xA5;
    expect(dec.try_decode_bm(word) == StatusOk && word == sent, "16 errors corrected");
    // The previous decode restored word, so this makes exactly 17 errors, one past the limit.
    for (int i = 0; i < 17; ++i) word[static_cast<size_t>(i * 15)] ^= 0x3C;
    const auto received = word;
    expect(dec.try_decode_ee(word) == StatusUncorrectable && word == received, "17 errors, word unchanged");
    rvkec::Decoder moved = std::move(dec);
    expect(dec.try_decode_bm(word) == StatusNullPointer, "a moved-from decoder");
    expect(moved.try_decode_bm(word) == StatusUncorrectable && word == received, "the moved-to decoder");
    expect(std::strcmp(rvkec::status_name(StatusUncorrectable), "StatusUncorrectable") == 0, "status names");
    if (failures == 0) std::puts("no_exceptions: all checks passed");
    return failures == 0 ? 0 : 1;
}
