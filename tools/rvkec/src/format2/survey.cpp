// SPDX-License-Identifier: MIT
// The survey of one region (the data sectors in the original's region, the
// parity sectors in R) in four passes: in order, each sector at the place
// the shift so far gives, at its own and at the size difference; runs of
// damage probed near their start for a shift; the gaps no sector found
// covers searched by a rolling checksum when anything moved; and the
// damaged sectors placed like the sectors found around them.
#include "format2/survey.h"

#include <algorithm>
#include <optional>

#include "checksums/crc.h"
#include "format2/resync.h"
#include "io/progress.h"

namespace rvkec::tool::format2 {
namespace {

// Sequential reads of small ranges through windows of a megabyte, so that
// a survey of every sector costs a read per megabyte, not per sector. A
// survey looks at two or three places at once (a damaged sector at its
// place, at the displacement of the sectors before it and at the size
// difference), each moving forward, so it keeps three windows and refills
// the one used least recently: one window would be read again for every
// damaged sector when the file's size is off.
class WindowReader {
public:
    // Windows no larger than the input (a small file's survey allocates
    // and clears no megabyte), each allocated when first needed.
    explicit WindowReader(Input& in) : in_(in), size_(static_cast<size_t>(std::clamp<uint64_t>(in.size(), 1, kWindow)))
    {
        windows_.reserve(kWindows);
    }
    // The bytes [offset, offset + size), size at most a sector; *got of them
    // are there.
    const uint8_t* at(uint64_t offset, size_t size, size_t* got)
    {
        Window* w = nullptr;
        for (Window& x : windows_)
            if (offset >= x.start && offset + size <= x.start + x.filled) w = &x;
        if (!w) {
            if (windows_.size() < kWindows) {
                windows_.push_back(Window{std::vector<uint8_t>(size_), 0, 0, 0});
                w = &windows_.back();
            } else {
                w = &*std::min_element(windows_.begin(), windows_.end(),
                                       [](const Window& a, const Window& b) { return a.used < b.used; });
            }
            w->start = offset;
            w->filled = offset < in_.size() ? in_.readAt(w->buf.data(),
                                                         static_cast<size_t>(std::min<uint64_t>(size_, in_.size() - offset)), offset)
                                            : 0;
        }
        w->used = ++clock_;
        const size_t skip = static_cast<size_t>(offset - w->start);
        *got = skip < w->filled ? std::min(size, w->filled - skip) : 0;
        return w->buf.data() + (offset - w->start);
    }

private:
    static constexpr size_t kWindow = size_t{1} << 20;
    static constexpr size_t kWindows = 3;
    struct Window {
        std::vector<uint8_t> buf;
        uint64_t start;
        size_t filled;
        uint64_t used;
    };
    Input& in_;
    size_t size_;
    std::vector<Window> windows_; // at most kWindows, room reserved
    uint64_t clock_ = 0;
};

// Sectors [from, to) of the table, each of which belongs at expected(i)
// with len(i) bytes, looked for in [start, end) of `in` (null: all missing);
// sizeDelta is how much larger the region is than it should be.
struct Region {
    const Layout& lay;
    const std::vector<uint64_t>* table;
    Input* in;
    uint64_t start, end;
    int64_t sizeDelta;
    uint64_t from, to;
    uint64_t origin; // where sector `from` belongs (data), where R begins (parity)
    bool data;       // data sectors (the last one may be short), else parity

    size_t z() const { return lay.sector(); }
    uint64_t expected(uint64_t i) const
    {
        return data ? origin + (i - from) * lay.sector() : origin + lay.paritySectorOffset(i - from);
    }
    size_t len(uint64_t i) const { return data ? lay.dataSectorBytes(i) : lay.sector(); }
    // Sector i at its place displaced by delta, if that lies in the region.
    bool fits(uint64_t i, int64_t delta, uint64_t* pos) const
    {
        const int64_t p = static_cast<int64_t>(expected(i)) + delta;
        if (p < static_cast<int64_t>(start) || static_cast<uint64_t>(p) + len(i) > end) return false;
        *pos = static_cast<uint64_t>(p);
        return true;
    }
};

// The original as the survey finds it: each data sector found goes out at
// once, in order; the places of the others are skipped (zeros, a hole in a
// file), runs of them in one call.
class InOrderWriter {
public:
    InOrderWriter(Output& out, std::vector<uint8_t>& written) : out_(out), written_(written) {}
    void emit(uint64_t d, const uint8_t* b, size_t len)
    {
        if (!b) {
            skipped_ += len;
            return;
        }
        if (skipped_) out_.skip(skipped_);
        skipped_ = 0;
        out_.write(b, len);
        written_[static_cast<size_t>(d)] = 1;
    }
    void finish()
    {
        if (skipped_) out_.skip(skipped_);
    }

private:
    Output& out_;
    std::vector<uint8_t>& written_;
    uint64_t skipped_ = 0; // bytes to skip before the next write
};

// Runs of consecutive damaged sectors in [from, to).
void markRuns(Survey& s, uint64_t from, uint64_t to)
{
    for (uint64_t i = from; i < to;) {
        if (present(s.state[i])) {
            ++i;
            continue;
        }
        uint64_t j = i;
        while (j < to && !present(s.state[j])) ++j;
        for (uint64_t x = i; x < j; ++x) s.run[x] = static_cast<uint32_t>(std::min<uint64_t>(j - i, UINT32_MAX));
        i = j;
    }
}

// The sectors in order, each looked for where the sectors before it were
// found displaced, at its own place and at the size difference; a sector
// not found is Bad where it would lie, else Missing. Each goes to `writer`
// (when given) as found or not.
void firstPass(Survey& s, const Region& g, std::optional<WindowReader>& reader, Progress& progress,
               InOrderWriter* writer)
{
    int64_t current = 0;
    for (uint64_t i = g.from; i < g.to; ++i) {
        const size_t bytes = g.len(i);
        s.state[i] = SectorState::Missing;
        uint64_t pos = 0;
        if (!g.in || !g.table) {
            if (g.in && g.fits(i, 0, &pos)) {
                s.state[i] = SectorState::Unknown;
                s.at[i] = pos;
            }
            if (writer) writer->emit(i, nullptr, bytes);
            continue;
        }
        const int64_t candidates[3] = {current, 0, g.sizeDelta};
        const uint8_t* found = nullptr;
        for (int c = 0; c < 3 && !found; ++c) {
            if (c > 0 && (candidates[c] == current || (c == 2 && candidates[2] == 0))) continue;
            if (!g.fits(i, candidates[c], &pos)) continue;
            size_t got = 0;
            const uint8_t* b = reader->at(pos, bytes, &got);
            if (got == bytes && Crc64::of(b, bytes) == (*g.table)[i]) {
                found = b;
                current = candidates[c];
                s.state[i] = candidates[c] == 0 ? SectorState::Good : SectorState::Moved;
                s.at[i] = pos;
            }
        }
        if (!found && g.fits(i, current, &pos)) {
            s.state[i] = SectorState::Bad;
            s.at[i] = pos;
        }
        if (writer) writer->emit(i, found, bytes);
        progress.advance(bytes);
    }
}

// A run of damaged sectors may begin where bytes were inserted or deleted:
// the sectors after it lie displaced by the shift. The first few are looked
// for near their place, and when one turns up, the rest of the run is tried
// at its displacement.
void probeRuns(Survey& s, const Region& g, WindowReader& reader)
{
    constexpr uint64_t kProbe = 4; // sectors of a run looked for, and the shortest run probed
    constexpr uint64_t kReach = 2; // sectors of displacement looked across
    const size_t z = g.z();
    auto isAt = [&](uint64_t i, int64_t delta) {
        uint64_t p = 0;
        if (!g.fits(i, delta, &p)) return false;
        size_t got = 0;
        const uint8_t* b = reader.at(p, g.len(i), &got);
        if (got != g.len(i) || Crc64::of(b, g.len(i)) != (*g.table)[i]) return false;
        s.state[i] = delta == 0 ? SectorState::Good : SectorState::Moved;
        s.at[i] = p;
        return true;
    };
    for (uint64_t a = g.from; a < g.to;) {
        if (present(s.state[a])) {
            ++a;
            continue;
        }
        uint64_t b = a;
        while (b < g.to && !present(s.state[b])) ++b;
        if (b - a >= kProbe) {
            const int64_t before = a > g.from ? static_cast<int64_t>(s.at[a - 1]) - static_cast<int64_t>(g.expected(a - 1)) : 0;
            std::vector<Sought> first;
            for (uint64_t i = a; i < a + kProbe; ++i)
                if (g.len(i) == z) first.push_back(Sought{(*g.table)[i], i});
            const int64_t lo = static_cast<int64_t>(g.expected(a)) + before - static_cast<int64_t>(kReach * z);
            const int64_t hi = static_cast<int64_t>(g.expected(a + kProbe - 1) + z) + before + static_cast<int64_t>(kReach * z);
            const uint64_t scanFrom = static_cast<uint64_t>(std::max<int64_t>(lo, static_cast<int64_t>(g.start)));
            if (scanFrom >= g.end) break;
            const uint64_t scanTo = static_cast<uint64_t>(std::clamp<int64_t>(hi, static_cast<int64_t>(scanFrom), static_cast<int64_t>(g.end)));
            int64_t delta = 0;
            uint64_t last = a;
            bool hit = false;
            WindowFinder(z, std::move(first)).scan(*g.in, scanFrom, scanTo, [&](uint64_t idx, uint64_t offset) {
                if (present(s.state[idx])) return false;
                s.state[idx] = SectorState::Moved;
                s.at[idx] = offset;
                delta = static_cast<int64_t>(offset) - static_cast<int64_t>(g.expected(idx));
                last = std::max(last, idx);
                hit = true;
                return true;
            });
            if (hit)
                for (uint64_t i = last + 1; i < b; ++i) isAt(i, delta);
        }
        a = b;
    }
}

// Where the size is off, or sectors were found displaced, the sectors still
// missing may lie anywhere that no sector found covers: a rolling checksum
// over those gaps finds them. Returns whether anything is shifted (the size
// off, or a sector found displaced before this search).
bool scanGaps(Survey& s, const Region& g)
{
    const size_t z = g.z();
    bool shifted = g.sizeDelta != 0;
    std::vector<Sought> sought;
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    for (uint64_t i = g.from; i < g.to; ++i) {
        if (s.state[i] == SectorState::Moved) shifted = true;
        if (present(s.state[i])) covered.emplace_back(s.at[i], s.at[i] + g.len(i));
        else if (g.len(i) == z) sought.push_back(Sought{(*g.table)[i], i});
    }
    if (shifted && !sought.empty()) {
        std::sort(covered.begin(), covered.end());
        const WindowFinder finder(z, std::move(sought));
        uint64_t gapStart = g.start;
        auto take = [&](uint64_t idx, uint64_t offset) {
            if (present(s.state[idx])) return false;
            s.state[idx] = SectorState::Moved;
            s.at[idx] = offset;
            return true;
        };
        for (size_t c = 0; c <= covered.size(); ++c) {
            const uint64_t gapEnd = c < covered.size() ? covered[c].first : g.end;
            if (gapEnd > gapStart) finder.scan(*g.in, gapStart, gapEnd, take);
            if (c < covered.size()) gapStart = std::max(gapStart, covered[c].second);
        }
    }
    return shifted;
}

// A damaged sector lies displaced like the sectors found around it: read
// from there, it holds only its own errors, not a shifted copy of its bytes
// (which would be an error in every codeword of its column). The first pass
// placed it by the displacement found before it; sectors found later (near
// a run's start, or by the rolling checksum) may say otherwise. Where the
// sectors before and after it disagree, the shift lies between them and the
// one before holds.
void placeDamaged(Survey& s, const Region& g)
{
    std::vector<int64_t> after(static_cast<size_t>(g.to - g.from));
    bool haveAfter = false;
    int64_t next = 0;
    for (uint64_t i = g.to; i-- > g.from;) {
        if (present(s.state[i])) {
            next = static_cast<int64_t>(s.at[i]) - static_cast<int64_t>(g.expected(i));
            haveAfter = true;
        }
        after[static_cast<size_t>(i - g.from)] = haveAfter ? next : INT64_MIN;
    }
    bool haveBefore = false;
    int64_t prior = 0;
    for (uint64_t i = g.from; i < g.to; ++i) {
        if (present(s.state[i])) {
            prior = static_cast<int64_t>(s.at[i]) - static_cast<int64_t>(g.expected(i));
            haveBefore = true;
            continue;
        }
        if (s.state[i] != SectorState::Bad) continue;
        const int64_t later = after[static_cast<size_t>(i - g.from)];
        if (!haveBefore && later == INT64_MIN) continue;
        uint64_t p = 0;
        if (g.fits(i, haveBefore ? prior : later, &p)) s.at[i] = p;
    }
}

// One region's sectors, the passes in turn.
void surveyRegion(Survey& s, const Region& g, Progress& progress, InOrderWriter* writer)
{
    std::optional<WindowReader> reader;
    if (g.in) reader.emplace(*g.in);
    firstPass(s, g, reader, progress, writer);
    if (!g.table || !g.in) return;
    probeRuns(s, g, *reader);
    if (!scanGaps(s, g)) return;
    placeDamaged(s, g);
}

} // namespace

Survey surveySectors(const Layout& lay, const RepairFiles& files, const std::vector<uint64_t>* table, Output* out,
                     std::vector<uint8_t>* written, const Options& options)
{
    const Header& h = lay.header();
    const uint64_t nd = lay.dataSectors();
    Progress checking(options.progress, options.label + " (checking)", files.dataRegion() + files.recoveryRegion());
    Survey s;
    s.at.assign(static_cast<size_t>(lay.sectors()), 0);
    s.state.assign(static_cast<size_t>(lay.sectors()), SectorState::Missing);
    s.run.assign(static_cast<size_t>(lay.sectors()), 0);

    std::optional<InOrderWriter> writer;
    if (out) {
        written->assign(static_cast<size_t>(nd), 0);
        writer.emplace(*out, *written);
    }
    const Region data{lay, table, files.data, files.dataStart, files.dataEnd,
                      static_cast<int64_t>(files.dataRegion()) - static_cast<int64_t>(h.length),
                      0, nd, files.dataStart, true};
    surveyRegion(s, data, checking, writer ? &*writer : nullptr);
    if (writer) writer->finish();
    const Region parity{lay, table, files.recovery, files.base, files.recoveryEnd,
                        static_cast<int64_t>(files.recoveryRegion()) - static_cast<int64_t>(lay.recoveryBytes()),
                        nd, lay.sectors(), files.base, false};
    surveyRegion(s, parity, checking, nullptr);
    checking.finish();
    markRuns(s, 0, nd);
    markRuns(s, nd, lay.sectors());
    return s;
}

void countSectors(DecodeReport& rep, const Layout& lay, const Survey& s)
{
    const uint64_t nd = lay.dataSectors();
    for (uint64_t i = 0; i < lay.sectors(); ++i) rep.sectors[i < nd ? 0 : 1][static_cast<int>(s.state[i])] += 1;
}

} // namespace rvkec::tool::format2
