// SPDX-License-Identifier: MIT
// The container's header record and geometry (docs/container-format.md).
//
// A container is: two copies of the header record, the blocks, two more
// copies of the header record. Each block interleaves `depth` Reed-Solomon
// codewords: row c of a block is a codeword, and stored byte j*depth + c of the
// block is byte j of row c, so consecutive stored bytes belong to consecutive
// codewords. Row c carries payload bytes [c*k_b, (c+1)*k_b) of its block. Every
// block but the last is full (k_b = k, rows of n bytes); the last one holds the
// remaining R bytes in rows shortened to k_b = ceil(R / depth) message bytes,
// the unused tail of its payload being zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rvkec::tool {

inline constexpr std::array<uint8_t, 8> kMagic = {0x89, 'R', 'V', 'K', 'E', 'C', '\r', '\n'};
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr size_t kRecordSize = 64;
inline constexpr int kLeadingCopies = 2;
inline constexpr int kTrailingCopies = 2;
inline constexpr size_t kLeadingBytes = kLeadingCopies * kRecordSize;
inline constexpr size_t kTrailingBytes = kTrailingCopies * kRecordSize;
inline constexpr uint32_t kMaxDepth = 4096;

// The code and its arrangement.
struct Params {
    int n = 255;
    int k = 223;
    uint16_t fieldPoly = 0x11D; // bit i = coefficient of x^i; degree 8
    uint8_t firstRoot = 2;
    uint32_t depth = 64;

    int parity() const { return n - k; }
    // Longest run of damaged stored bytes that every block survives.
    uint64_t burstBound() const { return uint64_t{depth} * static_cast<uint64_t>((n - k) / 2); }
    bool operator==(const Params&) const = default;
};

struct Header {
    Params params;
    uint64_t length = 0;   // bytes of original data
    uint64_t checksum = 0; // CRC-64/XZ of the original data
    bool operator==(const Header&) const = default;
};

// Why a set of parameters cannot go into (or come out of) a container;
// empty when they can.
std::string checkParams(const Params& p);

// The longest original data a container with these parameters may hold
// (the container stays below 2^62 bytes).
uint64_t maxLength(const Params& p);

// Little-endian fields of the header records (and of format 2's).
void put16(uint8_t* p, uint16_t v);
void put32(uint8_t* p, uint32_t v);
void put64(uint8_t* p, uint64_t v);
uint16_t get16(const uint8_t* p);
uint32_t get32(const uint8_t* p);
uint64_t get64(const uint8_t* p);

std::array<uint8_t, kRecordSize> writeRecord(const Header& h);

enum class RecordState {
    Valid,       // CRC matches and every field is in range
    Damaged,     // CRC does not match
    Unsupported, // CRC matches but the version or a field is not one this reader takes
};
struct RecordRead {
    RecordState state = RecordState::Damaged;
    Header header;
    std::string problem; // for Unsupported
};
RecordRead readRecord(std::span<const uint8_t> record);

// Number of bytes in which the first eight differ from the magic (8 when
// fewer than eight bytes are given).
int magicDistance(std::span<const uint8_t> bytes);

// The header recovered from the copies found in a file.
struct HeaderRecovery {
    enum class Outcome {
        Found,        // from an intact copy, or by a byte-wise vote of the copies
        NotContainer, // nothing in the file resembles a header record
        Damaged,      // it looks like a container, but no header could be rebuilt
        Unsupported,  // an intact record of another version or with unsupported fields
    };
    Outcome outcome = Outcome::NotContainer;
    Header header;
    int intactCopies = 0; // copies whose CRC matched and agreed with the header
    int copiesSeen = 0;   // copies present in the file
    bool voted = false;   // rebuilt from damaged copies
    std::string problem;  // for Unsupported
};

// copies: the record slots in the order leading 0, leading 1, trailing 0,
// trailing 1; a slot may be shorter than a record (or empty) when the file
// ends early.
HeaderRecovery recoverHeader(std::span<const std::span<const uint8_t>> copies);

// Marks which of the copies are intact copies of h (used once the header is
// known from some of the copies, to report on the rest).
int countIntact(const Header& h, std::span<const std::span<const uint8_t>> copies);
// The copies that are intact but hold a header other than h.
int countOthers(const Header& h, std::span<const std::span<const uint8_t>> copies);

// Where everything lies in a container with the given header.
struct Block {
    uint64_t index = 0;
    uint64_t storedOffset = 0;  // from the start of the container
    uint64_t payloadOffset = 0; // from the start of the original data
    int rowLength = 0;          // n_b
    int rowMessage = 0;         // k_b
    uint32_t rows = 0;          // depth
    size_t payloadBytes = 0;    // original bytes in this block
    size_t storedBytes() const { return size_t{rows} * static_cast<size_t>(rowLength); }
    size_t payloadCapacity() const { return size_t{rows} * static_cast<size_t>(rowMessage); }
};

class Geometry {
public:
    explicit Geometry(const Header& h);

    uint64_t blockCount() const { return fullBlocks_ + (lastPayload_ ? 1 : 0); }
    Block block(uint64_t index) const;
    uint64_t containerSize() const;
    uint64_t trailingOffset() const { return containerSize() - kTrailingBytes; }
    // Message bytes per row of the last block: k when all blocks are full.
    int lastRowMessage() const;
    size_t fullBlockStored() const { return size_t{p_.depth} * static_cast<size_t>(p_.n); }
    size_t fullBlockPayload() const { return size_t{p_.depth} * static_cast<size_t>(p_.k); }

private:
    Params p_;
    uint64_t fullBlocks_;
    size_t lastPayload_;
};

// Message bytes per row of a last block that holds `payload` bytes.
int shortenedMessage(size_t payload, uint32_t depth);

// Block `index` holding `payload` bytes: full when payload is depth*k, else
// the shortened last block.
Block blockAt(const Params& p, uint64_t index, size_t payload);

} // namespace rvkec::tool
