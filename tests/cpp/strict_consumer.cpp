// SPDX-License-Identifier: MIT
// A consumer of rvkec.hpp that reaches every template and inline function of
// the header, compiled with the strictest usual warnings as errors (see
// tests/check_cpp_consumer.sh). It also includes <X11/Xlib.h> after the
// header, as a program with a window would: from there on `Status` is
// Xlib's macro for int, which still holds every status of the library.
#include <rvkec.hpp>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#else
#define Status int /* what <X11/Xlib.h> defines */
#endif

#include <array>
#include <cstdint>

int consumer();
int consumer()
{
    const rvkec::Field gf(0x11D);
    rvkec::Field other;
    if (other.try_init(0x13) != StatusOk) return 1;
    const std::array<uint8_t, 3> bits{1, 1, 1};
    if (other.try_init(2, bits) != StatusOk) return 1;
    int sum = gf.add(1, 2) + gf.sub(3, 1) + gf.mul(4, 5) + gf.div(6, 7) + gf.neg(8) + gf.inv(9) + gf.pow(10, -3) +
              gf.exp_alpha(11) + gf.log_alpha(12) + gf.alpha() + gf.m() + gf.q();
    rvkec::Poly a(gf, {1, 2, 3}), b(gf, {4, 5}), r(gf, 8), q(gf, 8);
    rvkec::add(a, b, r);
    rvkec::sub(a, b, r);
    rvkec::mul(a, b, r);
    rvkec::div(a, b, q, r);
    rvkec::mod(a, b, r);
    rvkec::derive(a, r);
    rvkec::shift_left(a, 2, r);
    rvkec::shift_right(a, 1, r);
    rvkec::gcd(a, b, r);
    rvkec::copy(a, r);
    r.set_degree(1);
    r.set_coefficients(std::array<uint8_t, 2>{7, 1});
    sum += r.degree() + r.max_degree() + static_cast<int>(r.coefficients().size()) + r.value(3) +
           static_cast<int>(r.roots().size()) + (r.irreducible() ? 1 : 0) + (r.primitive(true) ? 1 : 0);
    for (const uint8_t root : r.roots()) sum += root;
    if (r.field() != gf.get()) return 1;

    rvkec::Encoder enc(255, 223, gf, 2);
    rvkec::Decoder dec(255, 223, gf, 2);
    std::array<uint8_t, 223> message{};
    std::array<uint8_t, 255> word{};
    std::array<uint8_t, 1024> work{};
    enc.encode(message, word);
    enc.encode(message, word, work);
    const std::array<int, 2> erased{3, 9};
    dec.decode_bm(word, erased);
    dec.decode_ee(word, erased, work);
    Status s = dec.try_decode_bm(word); // Xlib's int holds the status
    if (s != StatusOk) return 1;
    try {
        word[0] ^= 1;
        word[1] ^= 1;
        dec.decode_ee(word, std::array<int, 31>{});
    } catch (const rvkec::Uncorrectable& e) {
        sum += e.status();
    } catch (const rvkec::Error& e) {
        sum += static_cast<int>(e.name()[0]) + static_cast<int>(e.what()[0]);
    }
    sum += enc.n() + enc.k() + enc.work_size() + dec.work_size_bm() + dec.work_size_ee() + rvkec::version().major;
    return sum + (rvkec::status_name(StatusOk)[0] == 'S' ? 0 : 1);
}
