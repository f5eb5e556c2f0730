// SPDX-License-Identifier: MIT
// A minimal consumer of the installed C++ interface: a codeword encoded,
// damaged and repaired, and a failure seen both ways.
#include <rvkec.hpp>

#include <array>
#include <cstdio>

int main()
{
    try {
        const rvkec::Field gf(0x11D);
        rvkec::Encoder enc(255, 223, gf, 2);
        rvkec::Decoder dec(255, 223, gf, 2);
        std::array<uint8_t, 223> message{};
        message.fill(0x5A);
        std::array<uint8_t, 255> sent{};
        enc.encode(message, sent);
        std::array<uint8_t, 255> word = sent;
        word[0] ^= 0xFF;
        word[254] ^= 0x01;
        dec.decode_bm(word);
        if (word != sent) return 1;
        if (gf.try_inv(0, word[0]) != StatusDivideByZero) return 2;
        try {
            (void)gf.inv(0);
            return 3;
        } catch (const rvkec::DivideByZero& e) { // the class of its status, an rvkec::Error
            if (e.status() != StatusDivideByZero) return 4;
        }
        std::printf("%s %d.%d: C++ ok\n", rvkec::version().name, rvkec::version().major, rvkec::version().minor);
        return 0;
    } catch (const rvkec::Error& e) {
        std::printf("%s\n", e.what());
        return 5;
    }
}
