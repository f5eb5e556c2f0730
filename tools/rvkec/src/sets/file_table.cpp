// SPDX-License-Identifier: MIT
// The file table record: a count, then one entry after another, each its
// fixed fields and its name, all little-endian (docs/container-format.md).
#include "sets/file_table.h"

#include <algorithm>

#include "blocks/container.h"
#include "format2/layout.h"

namespace rvkec::tool::sets {
namespace {

constexpr size_t kOffType = 0, kOffFlags = 1, kOffNameBytes = 2, kOffMode = 4, kOffSize = 8, kOffMtime = 16,
                 kOffChecksum = 24;
constexpr uint32_t kModeBits = 07777;

uint64_t roundUp(uint64_t v, uint64_t z) { return (v + z - 1) / z * z; }

// Why the entry's fields (not its name) are out of range; "" when they are not.
std::string fieldsProblem(uint8_t type, uint8_t flags, const Entry& e)
{
    if (type > static_cast<uint8_t>(EntryType::Folder)) return "an unknown kind of entry";
    if (flags != 0) return "unknown flags";
    if (e.mode > kModeBits) return "permission bits out of range";
    if (e.type == EntryType::Folder && (e.size != 0 || e.checksum != 0)) return "a folder with bytes";
    if (e.size >= format2::kMaxLength) return "a size out of range";
    return {};
}

} // namespace

std::string nameProblem(std::string_view path)
{
    if (path.empty()) return "an empty name";
    if (path.size() > kMaxNameBytes) return "a name longer than " + std::to_string(kMaxNameBytes) + " bytes";
    if (path.find('\0') != std::string_view::npos) return "a NUL byte in the name";
    if (path.front() == '/') return "an absolute name";
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view c = path.substr(start, end - start);
        if (c.empty()) return "an empty component in the name";
        if (c == "." || c == "..") return "a \"" + std::string(c) + "\" component in the name";
        if (c.size() > kMaxComponentBytes)
            return "a component longer than " + std::to_string(kMaxComponentBytes) + " bytes";
        start = end + 1;
    }
    return {};
}

bool entryBefore(std::string_view a, std::string_view b)
{
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned>(static_cast<unsigned char>(c)) + 1; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

uint64_t placeEntries(std::span<Entry> entries, size_t sectorSize)
{
    uint64_t at = 0;
    for (Entry& e : entries) {
        e.offset = at;
        if (e.type == EntryType::File) at += roundUp(e.size, sectorSize);
    }
    return at;
}

std::vector<uint8_t> writeFileTable(std::span<const Entry> entries)
{
    size_t bytes = kTableHeadBytes;
    for (const Entry& e : entries) bytes += kEntryFixedBytes + e.path.size();
    std::vector<uint8_t> out(bytes, 0);
    put32(out.data(), static_cast<uint32_t>(entries.size()));
    size_t at = kTableHeadBytes;
    for (const Entry& e : entries) {
        uint8_t* p = out.data() + at;
        p[kOffType] = static_cast<uint8_t>(e.type);
        put16(p + kOffNameBytes, static_cast<uint16_t>(e.path.size()));
        put32(p + kOffMode, e.mode);
        put64(p + kOffSize, e.size);
        put64(p + kOffMtime, static_cast<uint64_t>(e.mtimeNs));
        put64(p + kOffChecksum, e.checksum);
        std::copy(e.path.begin(), e.path.end(), p + kEntryFixedBytes);
        at += kEntryFixedBytes + e.path.size();
    }
    return out;
}

FileTableRead readFileTable(std::span<const uint8_t> bytes, uint64_t dataLength, size_t sectorSize)
{
    FileTableRead out;
    if (bytes.size() < kTableHeadBytes) {
        out.problem = "a file table too short for its count";
        return out;
    }
    const uint64_t count = get32(bytes.data());
    if (get32(bytes.data() + 4) != 0) {
        out.problem = "a file table with unknown fields";
        return out;
    }
    // Every entry takes its fixed fields at least: a count beyond what the
    // bytes can hold is refused before anything is sized by it.
    if (count > (bytes.size() - kTableHeadBytes) / kEntryFixedBytes) {
        out.problem = "a file table that counts more entries than its bytes hold";
        return out;
    }
    out.entries.reserve(static_cast<size_t>(count));
    size_t at = kTableHeadBytes;
    uint64_t dataAt = 0;
    std::string previous, lastFile; // the last name kept in order, the last file's
    bool anyKept = false;
    for (uint64_t i = 0; i < count; ++i) {
        if (bytes.size() - at < kEntryFixedBytes) {
            out.problem = "a file table cut short in entry " + std::to_string(i);
            return out;
        }
        const uint8_t* p = bytes.data() + at;
        const size_t nameBytes = get16(p + kOffNameBytes);
        if (bytes.size() - at - kEntryFixedBytes < nameBytes) {
            out.problem = "a file table cut short in entry " + std::to_string(i);
            return out;
        }
        Entry e;
        const uint8_t type = p[kOffType];
        e.type = type == static_cast<uint8_t>(EntryType::Folder) ? EntryType::Folder : EntryType::File;
        e.mode = get32(p + kOffMode);
        e.size = get64(p + kOffSize);
        e.mtimeNs = static_cast<int64_t>(get64(p + kOffMtime));
        e.checksum = get64(p + kOffChecksum);
        e.path.assign(reinterpret_cast<const char*>(p + kEntryFixedBytes), nameBytes);
        at += kEntryFixedBytes + nameBytes;
        std::string why = fieldsProblem(type, p[kOffFlags], e);
        // A file's bytes hold their place in the set's data whatever is
        // made of its entry: the entries after it keep their offsets.
        if (why.empty() || e.type == EntryType::File) {
            const uint64_t take = e.type == EntryType::File ? roundUp(std::min(e.size, format2::kMaxLength), sectorSize) : 0;
            if (take > dataLength - dataAt) {
                out.problem = "a file table whose sizes exceed the set's length";
                return out;
            }
            e.offset = dataAt;
            dataAt += take;
        }
        if (why.empty()) why = nameProblem(e.path);
        // In the table's order each name follows the one before: a name
        // out of order or twice is refused, and a name under a file (which
        // would need the file to be a folder) follows that file directly.
        if (why.empty() && anyKept && !entryBefore(previous, e.path))
            why = e.path == previous ? "a name given twice" : "a name out of order";
        if (why.empty() && !lastFile.empty() && e.path.size() > lastFile.size() &&
            e.path.compare(0, lastFile.size(), lastFile) == 0 && e.path[lastFile.size()] == '/')
            why = "a name under a file's name";
        if (!why.empty()) {
            out.dropped.push_back({std::move(e.path), std::move(why)});
            continue;
        }
        previous = e.path;
        anyKept = true;
        if (e.type == EntryType::File) lastFile = e.path;
        out.entries.push_back(std::move(e));
    }
    if (at != bytes.size()) {
        out.problem = "a file table with bytes after its last entry";
        return out;
    }
    if (dataAt != dataLength) {
        out.problem = "a file table whose sizes do not add up to the set's length";
        return out;
    }
    return out;
}

} // namespace rvkec::tool::sets
