// SPDX-License-Identifier: MIT
// The sample text of `rvkec demo`: a few kilobytes of plain prose, so that
// damage and repair are easy to see.
#pragma once

#include <string_view>

namespace rvkec::tool {

// Holds the demo's prose as one compile-time constant: adjacent literals joined into a single
// string, viewed without a copy and valid for the whole run. Each source line carries its own \n,
// so dropping one would run two lines together, and the view's size leaves out the terminating
// null. The figures in the prose are plain words tied to no constant, so they must agree among
// themselves when edited: 32 parity bytes correct 32 / 2 = 16 wrong bytes a codeword, and at depth
// 64 a run of 1000 bytes puts at most 16 in each, since 64 * 16 = 1024.
inline constexpr std::string_view kSampleText =
    "On keeping bytes\n"
    "\n"
    "Every medium forgets. Magnetic domains drift, charge leaks out of flash\n"
    "cells, a scratch crosses the spiral of a disc, a burst of noise swallows a\n"
    "few milliseconds of a radio link. The stored bits are not lost all at once;\n"
    "they go a few at a time, here and there, and sometimes in a long run where\n"
    "one flaw touched many neighbours. A file that was whole yesterday comes back\n"
    "with a handful of wrong bytes, and a program that trusts it reads nonsense.\n"
    "\n"
    "The remedy is to store a little more than the data. A Reed-Solomon code\n"
    "treats each group of k bytes as the coefficients of a polynomial over a\n"
    "finite field of 256 elements and appends n - k parity bytes, chosen so that\n"
    "the whole codeword, read as a polynomial, vanishes at n - k agreed points.\n"
    "When the codeword comes back, the decoder evaluates it at those points. If\n"
    "every value is zero the word is clean. If not, the values, called the\n"
    "syndromes, are enough to locate up to (n - k) / 2 wrong bytes and to compute\n"
    "how wrong each one is, without knowing in advance where the damage lies.\n"
    "A byte known to be missing costs only half as much: it is an erasure, and a\n"
    "codeword survives up to n - k of them.\n"
    "\n"
    "With 255-byte codewords and 32 parity bytes, any 16 bytes of a codeword may\n"
    "be wrong, in any places, with any values. That is a generous margin for\n"
    "scattered damage, but a scratch or a dropout rarely scatters: it wipes out a\n"
    "run of consecutive bytes. Interleaving answers that. Instead of writing the\n"
    "codewords one after the other, the encoder writes the first byte of each of\n"
    "D codewords, then the second byte of each, and so on. A run of damaged bytes\n"
    "in the file is then spread across D codewords, each of which sees only a\n"
    "small share of it. With D = 64, a run of a thousand bytes costs every\n"
    "codeword at most sixteen, and all of them are repaired.\n"
    "\n"
    "The parity is not free. Thirty-two bytes in every 255 is an eighth of the\n"
    "space, and the work of decoding grows with the number of errors. But the\n"
    "arithmetic is regular and fast: a multiplication in the field is two table\n"
    "look-ups and an addition, and the syndromes of sixteen points can be\n"
    "computed at once with byte-shuffle instructions. A clean codeword costs\n"
    "little more than reading it. The expensive steps, finding the error locator\n"
    "with the Berlekamp-Massey iteration or the Euclidean algorithm, searching\n"
    "its roots and evaluating the error values with Forney's formula, run only\n"
    "where something went wrong.\n"
    "\n"
    "A container needs more than codewords. It has to say how it was made: the\n"
    "code, the field, the first root of the generator, the depth of the\n"
    "interleaving, the length of the original data and a checksum of it. That\n"
    "description is as exposed to damage as everything else, so it is written\n"
    "four times, at both ends of the file, each copy with a check of its own; if\n"
    "every copy is hurt, the copies vote byte by byte and the check decides.\n"
    "The checksum of the data is the last word: it confirms that the repaired\n"
    "output is the original, and it catches the rare codeword that was damaged\n"
    "so badly that it looked like another valid one.\n"
    "\n"
    "None of this makes a medium immortal. It buys time and tolerance: a file\n"
    "can lose a fraction of its bytes, in scattered places and in long runs, and\n"
    "still come back exactly as it was written, down to the last bit.\n";

} // namespace rvkec::tool
