// SPDX-License-Identifier: MIT
// One column's decoding: the erasure solver's restoration at once, else the
// screened pass and the erasure passes over its codewords, then which of its
// damaged data sectors they restored.
#include "format2/column_decode.h"

#include <algorithm>
#include <cstring>

#include "checksums/crc.h"
#include "format2/column_plan.h"
#include "format2/sectors.h"

namespace rvkec::tool::format2 {
namespace {

class Column {
public:
    Column(const ColumnContext& cx, DecodeJob& job, size_t gi, DecodeWorker& w)
        : cx_(cx), lay_(cx.lay), w_(w), res_(job.columns[gi]), g_(res_.g), z_(lay_.sector()), n_(lay_.n()),
          k_(lay_.k()), r_(lay_.parity()), spitch_(z_ + kSkew), column_(job.slab.data() + gi * z_), pitch_(job.pitch)
    {
    }

    void decode()
    {
        res_.restored.assign(static_cast<size_t>(k_), 0);
        res_.corrected = res_.symbols = 0;
        res_.failed = false;
        plan_ = planColumn(lay_, cx_.survey, g_, column_, pitch_);
        res_.damagedSectors = plan_.damaged();
        if (restoreAtOnce()) return;
        attempts_ = erasureSets(plan_, cx_.entries != nullptr, r_);
        prepareScreens();
        if (!attempts_.empty()) {
            screenedPass();
            if (!verify()) erasurePasses();
        }
        markUnrestored();
    }

private:
    // With the table, intact sectors are known to be right, so when the
    // damaged ones are few enough to erase them all, every codeword of the
    // column has just those erasures: all of them restored at once, and kept
    // when every restored data sector matches its checksum (else decoded
    // codeword by codeword, as when they are many).
    bool restoreAtOnce()
    {
        if (!w_.solver || plan_.damaged() > r_) return false;
        const std::vector<int> erased = allDamaged(plan_);
        if (!w_.solver->prepare(erased, plan_.zero)) return false;
        w_.solver->solve(column_, pitch_, z_, w_.stored.data(), spitch_);
        bool right = true;
        for (int j : erased) {
            if (j >= k_) continue;
            const auto idx = lay_.sectorAt(j, g_);
            right = right && Crc64::of(storedRow(j), sectorBytes(lay_, *idx)) == (*cx_.entries)[*idx];
        }
        if (!right) return false;
        // The codewords and bytes the restoration changed, as the decoder's
        // corrections are counted.
        std::fill(w_.changed.begin(), w_.changed.end(), 0);
        for (int j : erased) {
            const uint8_t* now = storedRow(j);
            const uint8_t* was = sectorRow(j);
            res_.symbols += countDifferences(now, was, z_);
            for (size_t c = 0; c < z_; ++c) w_.changed[c] |= now[c] ^ was[c];
        }
        res_.corrected += z_ - static_cast<size_t>(std::count(w_.changed.begin(), w_.changed.end(), 0));
        for (int j : erased) {
            if (j >= k_) continue;
            std::memcpy(sectorRow(j), storedRow(j), z_);
            res_.restored[static_cast<size_t>(j)] = 1;
        }
        return true;
    }

    // The damaged data sectors not yet restored take a decoded codeword's
    // changes straight in the slab. With missing sectors and the rest of the
    // damage scattered, every codeword's first try has the same erasures
    // (the missing sectors): their Forney syndromes settle most codewords,
    // the erasure solver giving their erased bytes (with the errors found
    // added in).
    void prepareScreens()
    {
        patch_.assign(static_cast<size_t>(n_), 0);
        for (int j = 0; j < k_; ++j) patch_[static_cast<size_t>(j)] = plan_.known[static_cast<size_t>(j)] == 0;
        band_ = std::min(kBand, z_);
        if (cx_.screen && w_.erasureScreen && !attempts_.empty() && !attempts_[0].empty() &&
            w_.erasureScreen->prepare(attempts_[0]) && w_.solver->prepare(attempts_[0], plan_.zero)) {
            w_.solver->solve(column_, pitch_, z_, w_.stored.data(), spitch_);
            forneyScreen_ = true;
        }
    }

    // Every codeword: settled by its syndromes where they settle it, else
    // the first erasure set that gives an acceptable decoding.
    void screenedPass() { decodeRows(-1); }

    // Each erasure set on its own over the whole column, for what the first
    // success per codeword did not restore; what none restores goes back to
    // its bytes as found.
    void erasurePasses()
    {
        bool done = false;
        for (size_t a = 0; a < attempts_.size() && !done && attempts_.size() > 1; ++a) {
            unpatch();
            decodeRows(static_cast<int>(a));
            done = verify();
        }
        if (!done) unpatch();
    }

    // A band of codewords at a time, so that the sectors' bytes and the
    // codewords stay in the core's cache: the first pass transposes them
    // from the slab (the bytes as found, kept for the later passes) and
    // counts the bytes each correction changed.
    void decodeRows(int onlyAttempt)
    {
        for (size_t c0 = 0; c0 < z_; c0 += band_) {
            if (!transposed_) {
                // The next band's bytes on their way into the cache meanwhile.
                if (c0 + band_ < z_)
                    for (int j = 0; j < n_; ++j)
                        for (size_t x = 0; x < band_; x += 64) __builtin_prefetch(sectorRow(j) + c0 + band_ + x);
                transpose(column_ + c0, pitch_, static_cast<size_t>(n_), band_,
                          w_.recvRows.data() + c0 * static_cast<size_t>(n_), static_cast<size_t>(n_));
            }
            // On the first pass the slab holds the bytes as found.
            const bool screened = cx_.screen && onlyAttempt < 0 && attempts_[0].empty();
            if (screened) {
                cx_.screen->compute(column_ + c0, pitch_, band_, w_.syndromes.data(), kBand);
                transpose(w_.syndromes.data(), kBand, static_cast<size_t>(r_), band_, w_.perCodeword.data(),
                          static_cast<size_t>(r_));
            }
            const bool forney = forneyScreen_ && onlyAttempt < 0;
            const auto checks = static_cast<size_t>(forney ? w_.erasureScreen->checks() : 0);
            if (forney) {
                w_.erasureScreen->compute(column_ + c0, pitch_, band_, w_.syndromes.data(), kBand);
                transpose(w_.syndromes.data(), kBand, checks, band_, w_.perCodeword.data(), checks);
            }
            for (size_t c = c0; c < c0 + band_; ++c) {
                const uint8_t* was = w_.recvRows.data() + c * static_cast<size_t>(n_);
                w_.chosen[c] = -1;
                if (screened && settledBySyndromes(c, w_.perCodeword.data() + (c - c0) * static_cast<size_t>(r_), was))
                    continue;
                if (forney) settleByForney(c, w_.perCodeword.data() + (c - c0) * checks, was);
                decodeWithErasureSets(c, was, onlyAttempt);
                if (w_.chosen[c] < 0) continue;
                const size_t changed = differingPositions(row(), was, static_cast<size_t>(n_), positions_);
                if (onlyAttempt < 0 && changed) {
                    res_.corrected += 1;
                    res_.symbols += changed;
                }
                for (size_t i = 0; i < changed; ++i) patchByte(positions_[i], c);
            }
        }
        transposed_ = true;
    }

    // The decoder's answer without erasures, when the syndromes give it:
    // taken, counted and patched in.
    bool settledBySyndromes(size_t c, const uint8_t* syndromes, const uint8_t* was)
    {
        SyndromeScreen::Errors errors;
        if (cx_.screen->judge(syndromes, &errors) == SyndromeScreen::Verdict::Decode) return false;
        uint8_t* const word = row();
        std::memcpy(word, was, static_cast<size_t>(n_));
        for (int e = 0; e < errors.count; ++e) word[errors.position[e]] ^= errors.value[e];
        if (!(attempts_.size() == 1 || acceptable(word, was, c))) return false;
        w_.chosen[c] = 0;
        if (errors.count != 0) {
            res_.corrected += 1;
            res_.symbols += static_cast<uint64_t>(errors.count);
        }
        for (int e = 0; e < errors.count; ++e) patchByte(static_cast<size_t>(errors.position[e]), c);
        return true;
    }

    // The decoder's answer with the first erasure set, when the Forney
    // syndromes give it: the erased bytes from the erasure solver's product,
    // with the errors' share added.
    void settleByForney(size_t c, const uint8_t* syndromes, const uint8_t* was)
    {
        SyndromeScreen::Errors errors;
        if (w_.erasureScreen->judge(syndromes, &errors) == SyndromeScreen::Verdict::Decode) return;
        const auto& erased = attempts_[0];
        uint8_t* const word = row();
        uint8_t values[256];
        for (size_t l = 0; l < erased.size(); ++l) values[l] = w_.stored[static_cast<size_t>(erased[l]) * spitch_ + c];
        std::memcpy(word, was, static_cast<size_t>(n_));
        bool usable = true;
        for (int e = 0; e < errors.count && usable; ++e) {
            usable = w_.solver->adjust(errors.position[e], errors.value[e], values);
            word[errors.position[e]] ^= errors.value[e];
        }
        for (size_t l = 0; l < erased.size() && usable; ++l) word[erased[l]] = values[l];
        if (usable && (attempts_.size() == 1 || acceptable(word, was, c))) w_.chosen[c] = 0;
    }

    // The decoder with each erasure set in turn (or the one given), until
    // one gives an acceptable codeword. With one set there is nothing to
    // choose between: the sectors' checksums judge the result.
    void decodeWithErasureSets(size_t c, const uint8_t* was, int onlyAttempt)
    {
        const int first = onlyAttempt < 0 ? 0 : onlyAttempt;
        const int last = onlyAttempt < 0 ? static_cast<int>(attempts_.size()) : onlyAttempt + 1;
        uint8_t* const word = row();
        for (int a = first; a < last && w_.chosen[c] < 0; ++a) {
            std::memcpy(word, was, static_cast<size_t>(n_));
            const auto& e = attempts_[static_cast<size_t>(a)];
            if (w_.codec->decode(word, n_, e.data(), static_cast<int>(e.size())) &&
                (attempts_.size() == 1 || acceptable(word, was, c))) {
                w_.chosen[c] = a;
                break;
            }
        }
    }

    // A decoded codeword that leaves the intact sectors as they are and the
    // padding (the last data sector's too) zero.
    bool acceptable(const uint8_t* word, const uint8_t* was, size_t c) const
    {
        for (int j = 0; j < n_; ++j) {
            if (plan_.known[j] == 1 && word[j] != was[j]) return false;
            if (plan_.known[j] == 2 && word[j] != 0) return false;
            if (c >= plan_.valid[static_cast<size_t>(j)] && word[j] != 0) return false;
        }
        return true;
    }

    // Byte c of position j's sector takes the decoded codeword's, where that
    // sector is a damaged data sector not yet restored.
    void patchByte(size_t j, size_t c)
    {
        if (patch_[j]) column_[j * pitch_ + c] = row()[j];
    }

    // The damaged data sectors not restored, back to their bytes as found
    // (the span of them transposed back, as the vector kernels take it).
    void unpatch()
    {
        int lo = n_, hi = -1;
        for (int j = 0; j < n_; ++j)
            if (patch_[static_cast<size_t>(j)]) {
                lo = std::min(lo, j);
                hi = std::max(hi, j);
            }
        if (hi < lo) return;
        const int width = std::min(n_, std::max(hi - lo + 1, 32));
        lo = std::min(lo, n_ - width);
        transpose(w_.recvRows.data() + lo, static_cast<size_t>(n_), z_, static_cast<size_t>(width), storedRow(lo), spitch_);
        for (int j = lo; j < lo + width; ++j)
            if (patch_[static_cast<size_t>(j)]) std::memcpy(sectorRow(j), storedRow(j), z_);
    }

    // Which damaged data sectors the decoded column restores: those keep
    // their decoded bytes in the slab. True when all of them are.
    bool verify()
    {
        bool all = true;
        for (int j = 0; j < k_; ++j) {
            if (!patch_[static_cast<size_t>(j)]) continue;
            const auto idx = lay_.sectorAt(j, g_);
            bool ok;
            if (cx_.entries) {
                ok = Crc64::of(sectorRow(j), sectorBytes(lay_, *idx)) == (*cx_.entries)[*idx];
            } else {
                ok = std::all_of(w_.chosen.begin(), w_.chosen.end(), [](int a) { return a >= 0; });
            }
            if (ok) {
                res_.restored[static_cast<size_t>(j)] = 1;
                patch_[static_cast<size_t>(j)] = 0;
            } else {
                all = false;
            }
        }
        return all;
    }

    // A data sector never restored keeps its bytes as found.
    void markUnrestored()
    {
        for (int j = 0; j < k_; ++j) {
            if (plan_.known[j] != 0 || res_.restored[static_cast<size_t>(j)] == 1) continue;
            res_.restored[static_cast<size_t>(j)] = 2;
            res_.failed = true;
        }
    }

    uint8_t* sectorRow(int j) const { return column_ + static_cast<size_t>(j) * pitch_; }
    uint8_t* storedRow(int j) const { return w_.stored.data() + static_cast<size_t>(j) * spitch_; }
    uint8_t* row() const { return w_.rows.data(); }

    const ColumnContext& cx_;
    const Layout& lay_;
    DecodeWorker& w_;
    ColumnResult& res_;
    const uint64_t g_;
    const size_t z_;
    const int n_, k_, r_;
    const size_t spitch_;     // rows of w_.stored
    uint8_t* const column_;   // position j's sector at + j * pitch_
    const size_t pitch_;
    ColumnPlan plan_;
    std::vector<std::vector<int>> attempts_;
    std::vector<uint8_t> patch_; // per position: a damaged data sector not yet restored
    size_t band_ = 0;
    bool transposed_ = false;
    bool forneyScreen_ = false;
    uint8_t positions_[256];
};

} // namespace

void decodeColumn(const ColumnContext& cx, DecodeJob& job, size_t gi, DecodeWorker& w)
{
    Column(cx, job, gi, w).decode();
}

} // namespace rvkec::tool::format2
