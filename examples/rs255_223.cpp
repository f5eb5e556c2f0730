// SPDX-License-Identifier: MIT
// RS(255,223) over GF(256) with the C++ interface: encode a message, damage
// the codeword with two erasures and fifteen wrong bytes (2*15 + 2 = 32 =
// n - k, the most this code corrects), repair it with both decoders.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "rvkec.hpp"

int main()
{
    try {
        const rvkec::Field gf(0x11D);                // x^8 + x^4 + x^3 + x^2 + 1, alpha = 2
        rvkec::Encoder enc(255, 223, gf, 2);         // first root r = alpha
        rvkec::Decoder dec(255, 223, gf, 2);

        std::array<uint8_t, 223> message{};
        for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 37 + 11);
        std::array<uint8_t, 255> sent{};
        enc.encode(message, sent);                   // 223 message bytes, then 32 parity bytes

        std::array<uint8_t, 255> received = sent;
        const int erased[] = {3, 9};                 // known-bad positions
        for (const int p : erased) received[static_cast<size_t>(p)] = 0;
        for (int i = 0; i < 15; ++i) received[static_cast<size_t>(20 + 15 * i)] ^= static_cast<uint8_t>(0x5A + i);

        std::array<uint8_t, 255> bm = received, ee = received;
        dec.decode_bm(bm, erased);                   // throws rvkec::Error when uncorrectable
        dec.decode_ee(ee, erased);
        if (bm != sent || ee != sent) {
            std::puts("rs255_223: a decoder did not restore the codeword");
            return 1;
        }

        // One wrong byte more is past what the code corrects: with the
        // non-throwing form the status says so and the word stays as it was.
        received[250] ^= 0xFF;
        std::array<uint8_t, 255> beyond = received;
        const rvkec::Status s = dec.try_decode_bm(beyond, erased);
        if (s == StatusOk ? beyond == received : beyond != received) {
            std::puts("rs255_223: a decode changed the word without correcting it");
            return 1;
        }
        std::printf("rs255_223: 2 erasures and 15 errors corrected by both decoders; "
                    "with 16 errors: %s\n",
                    rvkec::status_name(s));
        return 0;
    } catch (const std::exception& e) {
        std::printf("rs255_223: %s\n", e.what());
        return 1;
    }
}
