// SPDX-License-Identifier: MIT
// Header records (64 bytes, little-endian, CRC-32C over the first 60 bytes),
// their recovery from damaged copies, and the block geometry.
//
// Recovery: the header that the most intact copies hold wins (on a tie, the
// one found first, leading copies before trailing ones). Without one, the copies vote byte by byte;
// where the vote is tied every tied value is tried, and a candidate is taken
// only when its CRC matches, so a vote never yields a record that was not
// written.
#include "blocks/container.h"

#include <algorithm>

#include "checksums/crc.h"

namespace rvkec::tool {
namespace {

// Turns a header into a fixed-size record and back, recovers one from several possibly damaged
// copies, and works out from its parameters where blocks lie in the container. Each candidate
// record, whether read from a copy or assembled by the vote, passes through readRecord, which
// alone decides whether it counts as valid. recoverHeader asks mostIntact first and lets the
// copies vote only when no copy has a matching CRC and magic. Geometry then divides the recovered
// length into full blocks and at most one short one; it divides by depth times k, so the
// parameters must already have passed checkParams.
constexpr size_t kCrcOffset = kRecordSize - 4;
constexpr uint64_t kMaxLength = uint64_t{1} << 62;
// Bounds the work of a vote: twelve bytes tied two ways give 4096 combinations and are tried, a
// thirteenth makes 8192 and the vote is given up.
constexpr uint64_t kMaxCandidates = 4096;

} // namespace

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}
uint64_t get64(const uint8_t* p)
{
    uint64_t v = 0;
    // Widened before the shift: a byte promoted only to int could not be shifted by 32 or more.
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

// Returns an empty string when the parameters are acceptable, else the first rule broken. The
// bound on k leaves at least two parity bytes in a row.
std::string checkParams(const Params& p)
{
    if (p.n < 3 || p.n > 255) return "the codeword length must be 3 to 255";
    if (p.k < 1 || p.k > p.n - 2) return "the message length must be 1 to N-2";
    if ((p.fieldPoly >> 8) != 1) return "the field polynomial must have degree 8 (one byte per symbol)";
    if (p.firstRoot == 0) return "the first root must be a non-zero field element";
    if (p.depth < 1 || p.depth > kMaxDepth) return "the depth must be 1 to " + std::to_string(kMaxDepth);
    return {};
}

// Divides before multiplying, so the product cannot overflow. n must not be zero, which is why
// readRecord calls checkParams first.
uint64_t maxLength(const Params& p)
{
    // The container, about length * n / k bytes, stays below 2^62 bytes.
    return kMaxLength / static_cast<uint64_t>(p.n) * static_cast<uint64_t>(p.k);
}

// Bytes 17 to 19 and 40 to 59 are not assigned and stay zero from the initialiser, yet the CRC
// covers them. n and k are cut to one byte each, so the caller must pass parameters within
// checkParams' limits.
std::array<uint8_t, kRecordSize> writeRecord(const Header& h)
{
    std::array<uint8_t, kRecordSize> r{};
    std::copy(kMagic.begin(), kMagic.end(), r.begin());
    put16(&r[8], kFormatVersion);
    put16(&r[10], static_cast<uint16_t>(kRecordSize));
    r[12] = static_cast<uint8_t>(h.params.n);
    r[13] = static_cast<uint8_t>(h.params.k);
    put16(&r[14], h.params.fieldPoly);
    r[16] = h.params.firstRoot;
    put32(&r[20], h.params.depth);
    put64(&r[24], h.length);
    put64(&r[32], h.checksum);
    // Must come last, since it covers all the bytes written above.
    put32(&r[kCrcOffset], Crc32c::of(r.data(), kCrcOffset));
    return r;
}

RecordRead readRecord(std::span<const uint8_t> record)
{
    RecordRead out;
    if (record.size() < kRecordSize) return out;
    const uint8_t* r = record.data();
    if (Crc32c::of(r, kCrcOffset) != get32(r + kCrcOffset) || !std::equal(kMagic.begin(), kMagic.end(), r))
        return out;
    // From here the bytes are known to be intact, so a mismatch means another kind of record, not
    // damage. Set early so that each return below reports it, until the last check has passed.
    out.state = RecordState::Unsupported;
    // Checked before the fields are read, as their layout is only known for this version.
    if (const uint16_t version = get16(r + 8); version != kFormatVersion) {
        out.problem = "format version " + std::to_string(version) + " (this program reads version " +
                      std::to_string(kFormatVersion) + ")";
        return out;
    }
    if (get16(r + 10) != kRecordSize) {
        out.problem = "a header record of " + std::to_string(get16(r + 10)) + " bytes";
        return out;
    }
    Header h;
    h.params.n = r[12];
    h.params.k = r[13];
    h.params.fieldPoly = get16(r + 14);
    h.params.firstRoot = r[16];
    h.params.depth = get32(r + 20);
    h.length = get64(r + 24);
    h.checksum = get64(r + 32);
    if (std::string why = checkParams(h.params); !why.empty()) {
        out.problem = "unsupported parameters: " + why;
        return out;
    }
    if (h.length > maxLength(h.params)) {
        out.problem = "an original length of " + std::to_string(h.length) + " bytes";
        return out;
    }
    out.state = RecordState::Valid;
    out.header = h;
    return out;
}

// Counts differing bytes, not bits. Input shorter than the magic gets the greatest distance, as if
// nothing matched.
int magicDistance(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kMagic.size()) return static_cast<int>(kMagic.size());
    int d = 0;
    for (size_t i = 0; i < kMagic.size(); ++i) d += bytes[i] != kMagic[i];
    return d;
}

int countIntact(const Header& h, std::span<const std::span<const uint8_t>> copies)
{
    int n = 0;
    for (auto c : copies) {
        const RecordRead r = readRecord(c);
        n += r.state == RecordState::Valid && r.header == h;
    }
    return n;
}

// Counts intact copies that contradict h; damaged or unsupported ones are in neither this count
// nor countIntact's.
int countOthers(const Header& h, std::span<const std::span<const uint8_t>> copies)
{
    int n = 0;
    for (auto c : copies) {
        const RecordRead r = readRecord(c);
        n += r.state == RecordState::Valid && !(r.header == h);
    }
    return n;
}

namespace {

// The header that the most intact copies hold (Found), else the problem of
// the first intact record of an unsupported kind (Unsupported), else
// nothing found (NotContainer).
HeaderRecovery mostIntact(const std::vector<std::span<const uint8_t>>& whole)
{
    HeaderRecovery out;
    std::string unsupported;
    for (auto c : whole) {
        const RecordRead r = readRecord(c);
        if (r.state == RecordState::Valid) {
            const int agree = countIntact(r.header, whole);
            // Strictly greater, so the first header found keeps a tie: for copies A, B, B, A, A is
            // taken with 2 and B's 2 does not replace it.
            if (agree > out.intactCopies) {
                out.outcome = HeaderRecovery::Outcome::Found;
                out.header = r.header;
                out.intactCopies = agree;
            }
        }
        if (r.state == RecordState::Unsupported && unsupported.empty()) unsupported = r.problem;
    }
    if (out.outcome != HeaderRecovery::Outcome::Found && !unsupported.empty()) {
        out.outcome = HeaderRecovery::Outcome::Unsupported;
        out.problem = unsupported;
    }
    return out;
}

// A vote of the damaged copies: per byte, the values that the most copies
// agree on, every combination of tied values tried (up to a bound) for one
// whose CRC matches.
std::optional<Header> vote(const std::vector<std::span<const uint8_t>>& whole)
{
    // A single copy would only vote for itself, and it has already failed to read as valid.
    if (whole.size() < 2) return std::nullopt;
    std::array<std::vector<uint8_t>, kRecordSize> choices;
    uint64_t candidates = 1;
    for (size_t i = 0; i < kRecordSize && candidates <= kMaxCandidates; ++i) {
        std::array<int, 256> count{};
        int best = 0;
        for (auto c : whole) best = std::max(best, ++count[c[i]]);
        // Collects each top value once, in order of first appearance, so the first candidate takes
        // the earliest copy's value at every tie.
        for (auto c : whole)
            if (count[c[i]] == best && std::find(choices[i].begin(), choices[i].end(), c[i]) == choices[i].end())
                choices[i].push_back(c[i]);
        candidates *= choices[i].size();
    }
    // The loop above may have stopped early with some choices still empty; the modulo below would
    // then divide by zero.
    if (candidates > kMaxCandidates) return std::nullopt;
    std::array<uint8_t, kRecordSize> record{};
    for (uint64_t pick = 0; pick < candidates; ++pick) {
        // Reads pick as a number with one digit per byte, in a base equal to that byte's choices.
        // Untied bytes have base 1 and use up nothing; with two ties of 2 and 3 values, pick 3
        // selects index 1 in both.
        uint64_t rest = pick;
        for (size_t i = 0; i < kRecordSize; ++i) {
            record[i] = choices[i][rest % choices[i].size()];
            rest /= choices[i].size();
        }
        const RecordRead r = readRecord(record);
        if (r.state == RecordState::Valid) return r.header;
    }
    return std::nullopt;
}

} // namespace

HeaderRecovery recoverHeader(std::span<const std::span<const uint8_t>> copies)
{
    std::vector<std::span<const uint8_t>> whole;
    // Short copies cannot be read or vote, but they still take part in the resemblance test at the
    // end.
    for (auto c : copies)
        if (c.size() >= kRecordSize) whole.push_back(c.first(kRecordSize));
    HeaderRecovery out = mostIntact(whole);
    out.copiesSeen = static_cast<int>(whole.size());
    // An unsupported record also ends the search here: it is intact, so a vote has nothing to
    // repair.
    if (out.outcome != HeaderRecovery::Outcome::NotContainer) return out;
    if (const std::optional<Header> voted = vote(whole)) {
        out.outcome = HeaderRecovery::Outcome::Found;
        out.header = *voted;
        out.voted = true;
        return out;
    }
    bool resembles = false;
    for (auto c : copies) resembles = resembles || magicDistance(c) <= 3;
    out.outcome = resembles ? HeaderRecovery::Outcome::Damaged : HeaderRecovery::Outcome::NotContainer;
    return out;
}

// Rounds up, so the rows always hold the payload: 9 bytes at depth 4 give 12 / 4 = 3 per row,
// filling three rows and leaving the fourth all padding.
int shortenedMessage(size_t payload, uint32_t depth)
{
    return static_cast<int>((payload + depth - 1) / depth);
}

// With depth 2 and k 223 a full block carries 446 bytes, so a length of 1000 gives 2 full blocks
// and a last payload of 108. A last payload of zero means there is no short block.
Geometry::Geometry(const Header& h)
    : p_(h.params),
      fullBlocks_(h.length / (uint64_t{h.params.depth} * static_cast<uint64_t>(h.params.k))),
      lastPayload_(static_cast<size_t>(h.length % (uint64_t{h.params.depth} * static_cast<uint64_t>(h.params.k))))
{
}

int Geometry::lastRowMessage() const
{
    return lastPayload_ ? shortenedMessage(lastPayload_, p_.depth) : p_.k;
}

// The offsets assume that every block before this one is full, which holds because only the last
// may be short. A short block keeps all its rows and full parity and shrinks only the message
// part: 108 bytes at depth 2 make 54 per row.
Block blockAt(const Params& p, uint64_t index, size_t payload)
{
    const size_t full = size_t{p.depth} * static_cast<size_t>(p.k);
    Block b;
    b.index = index;
    b.rows = p.depth;
    b.storedOffset = kLeadingBytes + index * size_t{p.depth} * static_cast<size_t>(p.n);
    b.payloadOffset = index * full;
    b.rowMessage = payload >= full ? p.k : shortenedMessage(payload, p.depth);
    b.payloadBytes = std::min(payload, full);
    b.rowLength = b.rowMessage + p.parity();
    return b;
}

// The index is not checked: it may equal fullBlocks_ only when there is a short block, and must
// not exceed it.
Block Geometry::block(uint64_t index) const
{
    return blockAt(p_, index, index < fullBlocks_ ? fullBlockPayload() : lastPayload_);
}

uint64_t Geometry::containerSize() const
{
    uint64_t size = kLeadingBytes + fullBlocks_ * fullBlockStored() + kTrailingBytes;
    // Without this test, a length that fills its blocks exactly would gain an extra block of
    // parity alone.
    if (lastPayload_) size += block(fullBlocks_).storedBytes();
    return size;
}

} // namespace rvkec::tool
