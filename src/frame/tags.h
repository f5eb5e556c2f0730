// SPDX-License-Identifier: MIT
// Record tags: the first 32 bits of every record name its kind. Stored
// little-endian they spell four letters in memory.
#pragma once

#include <cstdint>
#include <cstring>

namespace rvkec {

inline constexpr uint32_t kTagField = 0x434D416E;   // "nAMC"
inline constexpr uint32_t kTagPoly = 0x434D416F;    // "oAMC"
inline constexpr uint32_t kTagEncoder = 0x434D4170; // "pAMC"
inline constexpr uint32_t kTagDecoder = 0x434D4171; // "qAMC"

// Unaligned little-endian-agnostic field access inside caller blocks. Caller
// blocks have no declared type, so every record field is read and written
// through these two.
template <class T>
inline T loadAt(const void* block, std::size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}

template <class T>
inline void storeAt(void* block, std::size_t offset, T v)
{
    std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
}

inline bool hasTag(const void* block, uint32_t tag) { return loadAt<uint32_t>(block, 0) == tag; }

// True where a pointer fits the 32-bit slot that the record layouts give it.
inline constexpr bool kPointersFit = sizeof(void*) == 4;

} // namespace rvkec
