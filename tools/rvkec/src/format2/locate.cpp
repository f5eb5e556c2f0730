// SPDX-License-Identifier: MIT
// Finding format 2's header in a file: at the places of its copies (the ends
// of recovery data, a container's leading copy), else by searching the file
// for the records' magic; each candidate weighed by the copies that hold it
// and by whether the file around it is more than its code explains.
#include "format2/engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "blocks/container.h"
#include "checksums/crc.h"
#include "format2/metadata.h"
#include "format2/records.h"
#include "format2/sectors.h"
#include "format2/table.h"

namespace rvkec::tool::format2 {

OriginalRegion containerOriginal(const Located& where)
{
    const Layout lay(where.header);
    const uint64_t padding = lay.containerRecoveryOffset() - lay.originalOffset() - where.header.length;
    const uint64_t end = where.base - std::min(where.base, padding);
    return {std::min(lay.originalOffset(), end), end};
}

std::optional<Located> detect(Input& in)
{
    if (auto l = locate(in, false)) return l;
    const uint64_t size = in.size();
    std::array<uint8_t, tool::kRecordSize> buf{};
    for (uint64_t pos : {uint64_t{0}, uint64_t{tool::kRecordSize}, size - std::min<uint64_t>(size, 2 * tool::kRecordSize),
                         size - std::min<uint64_t>(size, tool::kRecordSize)}) {
        if (pos + tool::kRecordSize > size || in.readAt(buf.data(), tool::kRecordSize, pos) != tool::kRecordSize) continue;
        if (tool::readRecord(buf).state == RecordState::Valid) return std::nullopt;
    }
    return locate(in, true);
}

namespace {

// The candidates for a file's header, the best kept.
class Locator {
public:
    explicit Locator(Input& file) : file_(file), size_(file.size()) {}

    // The records at the places of the copies: the last two of R at the
    // file's end, a container's leading copy and R's first at its start.
    void atCopyPlaces()
    {
        for (uint64_t pos : {size_ >= 128 ? size_ - 128 : size_, size_ >= 256 ? size_ - 256 : size_, uint64_t{0}, uint64_t{128}})
            if (auto r = recordAt(pos)) consider(*r, false);
    }

    // Every occurrence of "RVKEC" (the magic's bytes 1..5) starts a
    // candidate one byte earlier; on a tie the later wins (an original may
    // itself hold records, but they come before R's).
    void search()
    {
        static constexpr uint8_t kNeedle[] = {'R', 'V', 'K', 'E', 'C'};
        std::vector<uint8_t> chunk(kJobBytes + sizeof kNeedle);
        for (uint64_t at = 0; at < size_; at += kJobBytes) {
            const size_t got = file_.readAt(chunk.data(), chunk.size(), at);
            for (size_t i = 0; i + sizeof kNeedle <= got;) {
                const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(chunk.data() + i, 'R', got - i));
                if (!hit) break;
                i = static_cast<size_t>(hit - chunk.data());
                if (i >= kJobBytes) break;
                if (i + sizeof kNeedle <= got && std::memcmp(hit, kNeedle, sizeof kNeedle) == 0 && at + i >= 1)
                    if (auto r = recordAt(at + i - 1)) consider(*r, true);
                ++i;
            }
        }
    }

    const std::optional<Located>& best() const { return best_; }

private:
    // The header of a valid record at `pos`, and where its R begins.
    std::optional<std::pair<Header, uint64_t>> recordAt(uint64_t pos)
    {
        if (pos + kRecordSize > size_) return std::nullopt;
        if (file_.readAt(buf_.data(), kRecordSize, pos) != kRecordSize) return std::nullopt;
        const RecordRead r = reader_.read(buf_);
        if (r.state != RecordState::Valid) return std::nullopt;
        const Layout lay(r.header);
        if (r.copy == kLeadCopy) return std::make_pair(r.header, pos + lay.containerRecoveryOffset());
        const uint64_t off = lay.copyOffset(r.copy);
        if (pos < off) return std::nullopt;
        return std::make_pair(r.header, pos - off);
    }

    // The copies of a header at their places: intact, and read only after
    // correction.
    std::pair<int, int> countCopies(const Header& h, uint64_t base)
    {
        std::pair<int, int> c{0, 0};
        const Layout lay(h);
        const int copies = kCopies + (h.form == Form::Container ? 1 : 0);
        for (int i = 0; i < copies; ++i) {
            const uint64_t lead = lay.containerRecoveryOffset();
            if (i == kLeadCopy && base < lead) continue; // the original is shorter: no place for it
            const uint64_t pos = i == kLeadCopy ? base - lead : base + lay.copyOffset(i);
            if (pos + kRecordSize > size_ || file_.readAt(buf_.data(), kRecordSize, pos) != kRecordSize) continue;
            const RecordRead r = reader_.read(buf_);
            if (r.state != RecordState::Valid || !(r.header == h) || r.copy != i) continue;
            (r.corrected == 0 ? c.first : c.second) += 1;
        }
        return c;
    }

    // Where a candidate lies in the file and, when found by searching,
    // whether the bytes around it are more than its code could explain as
    // damage: more than (n - k) / n of its size.
    void place(Located& l) const
    {
        const Layout lay(l.header);
        const bool container = l.header.form == Form::Container;
        const uint64_t original = container ? lay.containerRecoveryOffset() : 0;
        l.copies = kCopies + (container ? 1 : 0);
        l.fileSize = size_;
        l.spanStart = l.base - std::min(l.base, original);
        const uint64_t spanEnd = std::min(size_, l.base + std::min(lay.recoveryBytes(), size_));
        l.spanBytes = spanEnd > l.spanStart ? spanEnd - l.spanStart : 0;
        const uint64_t whole = original + lay.recoveryBytes();
        const uint64_t reach = whole / static_cast<uint64_t>(lay.n()) * static_cast<uint64_t>(lay.parity());
        l.embedded = l.scanned && size_ - l.spanBytes > reach;
    }

    // A candidate replaces the best so far when it explains the file where
    // the best does not, or as well and more copies hold it (or as many,
    // with `searching`: the later wins).
    void consider(const std::pair<Header, uint64_t>& found, bool searching)
    {
        if (best_ && best_->header == found.first && best_->base == found.second) return;
        Located c;
        c.header = found.first;
        c.base = found.second;
        std::tie(c.copiesIntact, c.copiesCorrected) = countCopies(c.header, c.base);
        c.scanned = searching;
        place(c);
        if (best_) {
            const auto rank = [](const Located& l) { return std::make_pair(!l.embedded, l.copiesIntact + l.copiesCorrected); };
            if (rank(c) < rank(*best_)) return;
            if (rank(c) == rank(*best_)) {
                // A tie: the header that the recovery data and the data
                // confirm wins; as far as they tell them apart not, the
                // order above.
                const int mine = confirms(c), theirs = confirms(*best_);
                if (mine < theirs || (mine == theirs && !searching)) return;
            }
        }
        best_ = c;
    }

    // How far the file confirms a header: its sector table decodes to the
    // entries whose CRC-64 it holds (1), those entries' data sectors make
    // the original's CRC-64 it holds (1), and a container's data sectors, a
    // sample of them at their places, match their entries (1). Only for
    // ties, and only where a table copy lies whole in the file and the
    // layout has no more sectors than the file could hold twice over, so
    // the cost stays that of reading the table.
    int confirms(const Located& l)
    {
        const Layout lay(l.header);
        if (!lay.sectorsBackedBy(size_)) return 0;
        std::optional<std::vector<uint64_t>> entries;
        if (lay.metadataCoded()) {
            // Version 3: the table sectors, read and decoded as a repair
            // reads them (which reads nothing where the file has too little
            // room for them).
            if (const auto metadata = readMetadata(lay, file_, l.base, size_, nullptr))
                entries = tableEntriesOf(*metadata, lay.sectors());
        } else {
            const auto whole = [&](uint64_t offset) { return l.base + offset + lay.tableCopyBytes() <= size_; };
            if (!(whole(lay.tableAOffset()) || whole(lay.tableBOffset()))) return 0;
            const auto copy = [&](uint64_t offset) {
                std::vector<uint8_t> b;
                if (!whole(offset)) return b;
                b.resize(static_cast<size_t>(lay.tableCopyBytes()));
                b.resize(file_.readAt(b.data(), b.size(), l.base + offset));
                return b;
            };
            int intact = 0;
            entries = decodeTableCopies(lay, copy(lay.tableAOffset()), copy(lay.tableBOffset()), &intact);
        }
        if (!entries) return 0;
        int score = 1;
        if (digestOf(lay, *entries) == l.header.checksum) score += 1;
        if (l.header.form == Form::Container && lay.dataSectors() > 0 && l.base >= lay.containerRecoveryOffset()) {
            const uint64_t start = l.base - lay.containerRecoveryOffset() + lay.originalOffset();
            const uint64_t step = std::max<uint64_t>(1, lay.dataSectors() / 16);
            std::vector<uint8_t> sector(lay.sector());
            int matching = 0;
            for (uint64_t d = 0; d < lay.dataSectors(); d += step) {
                const size_t len = lay.dataSectorBytes(d);
                if (file_.readAt(sector.data(), len, start + d * lay.sector()) == len &&
                    Crc64::of(sector.data(), len) == (*entries)[static_cast<size_t>(d)])
                    ++matching;
            }
            if (matching > 0) score += 1;
        }
        return score;
    }

    Input& file_;
    const uint64_t size_;
    std::array<uint8_t, kRecordSize> buf_{};
    RecordReader reader_;
    std::optional<Located> best_;
};

} // namespace

std::optional<Located> locate(Input& file, bool scan)
{
    Locator l(file);
    l.atCopyPlaces();
    if (!l.best() && scan) l.search();
    return l.best();
}

} // namespace rvkec::tool::format2
