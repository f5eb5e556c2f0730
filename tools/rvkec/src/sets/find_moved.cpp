// SPDX-License-Identifier: MIT
// The search for a set's files under other names.
//
// Every regular file under the roots is a candidate; folders are walked
// without following symbolic links, and nothing but a regular file is ever
// opened for reading (a FIFO, a device or a socket is passed by on its
// lstat, and a file opened is checked to still be the file looked at). A
// candidate costs one sector's read when nothing points to it: the checksum
// of its first sector (its first min(size, Z) bytes, alone and followed by
// zeros up to Z) is looked up among the wanted entries' first sectors, and a
// candidate of the very size of a wanted entry has a few more of its sectors
// looked up at the entry's places (its second, middle and last, and its first
// not all zeros when the first is), so that a renamed file whose first sector
// is damaged is still found. Only the entries a lookup points to are then
// compared with the candidate, sector by sector.
//
// Sectors are compared at the same offsets in the candidate as in the entry,
// whatever the candidate's size: a file cut short holds the sectors before
// the cut, a file with bytes appended holds all of the entry's sectors, and
// both are found (ranked by how many sectors match, so that the file at the
// entry's own size wins a tie). Bytes inserted into or removed from a file
// shift the sectors after them, which are not looked for: such a file counts
// only the sectors before the change. A sector of zeros proves nothing about
// which file it came from: a candidate must match at least one sector that is
// not all zeros, though its zero sectors count among those it holds.
//
// An entry's last sector when the file ends inside it is its bytes followed by
// zeros up to Z (the set's data is its files laid end to end, the gaps zeros),
// or its bytes alone when it is the last sector of the whole set's data: the
// table's last entry is compared in both forms.
//
// Identical files of a set (the same size, checksum and sectors) are looked
// for as one: each file found that holds their sectors goes to one of them.
//
// Bounds, whatever the folders and the table hold: maxFiles names looked at
// (files, folders and everything else), maxBytesRead bytes read; folders at
// most 128 levels below a root and names of at most 4 095 bytes (a longer
// one could not be opened by it); a candidate is compared with at most 16 of
// the entries its lookups point to (those most of its lookups point to
// first, then those of its own size, then those with the fewest candidates so
// far), and each entry keeps its 4 best candidates (identical files one more
// for each of them). A root itself is taken as given (a link named as a root
// is followed); nothing found under it is.
#include "sets/find_moved.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "checksums/crc.h"

namespace rvkec::tool::sets {
namespace {

constexpr size_t kMaxSectorSize = size_t{1} << 20;
constexpr size_t kMaxDepth = 128;
constexpr size_t kMaxPathLength = 4095;
constexpr size_t kEntriesPerCandidate = 16;
constexpr size_t kLookupScan = 1024; // entries looked at per lookup
constexpr size_t kKeptPerEntry = 4;
constexpr size_t kReadBytes = size_t{1} << 20; // per read while comparing

struct Identity {
    uint64_t device = 0, inode = 0;
    bool operator==(const Identity&) const = default;
};
struct IdentityHash {
    size_t operator()(const Identity& id) const { return std::hash<uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ull ^ id.device); }
};
Identity identityOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Wanted entries as the search sees them: their sectors in the table. Entries
// of identical files are one Wanted with several members.
struct Wanted {
    std::vector<size_t> members; // indices into the caller's entries
    uint64_t size = 0;
    uint64_t checksum = 0; // of the whole file, as the entry says
    uint64_t first = 0;    // its first sector in the table
    uint64_t nominal = 0;  // sectors its size takes
    uint64_t sectors = 0;  // of those, the ones the table holds
    size_t tail = 0;       // bytes of its last sector
};

// A sector looked up at a place of a file of a given size.
struct ProbeKey {
    uint64_t size = 0, position = 0, checksum = 0;
    bool operator==(const ProbeKey&) const = default;
};
struct ProbeKeyHash {
    size_t operator()(const ProbeKey& k) const
    {
        return std::hash<uint64_t>{}(k.checksum ^ (k.size * 0x9E3779B97F4A7C15ull) ^ (k.position * 0xC2B2AE3D27D4EB4Full));
    }
};

constexpr size_t kProbesPerSize = 8;   // places looked at in a file of a wanted size
constexpr size_t kSolidScan = 64;      // sectors searched for one not all zeros
constexpr size_t kClassesCompared = 4; // per size and checksum, for identical files

struct Found {
    uint64_t solid = 0; // matching sectors not all zeros
    uint64_t total = 0; // all matching sectors
    bool sameSize = false;
    std::string path;
    Identity identity;
};
// Better first; ties go to the first path in byte order, whatever order the
// folders listed their names in.
bool better(const Found& a, const Found& b)
{
    if (a.solid != b.solid) return a.solid > b.solid;
    if (a.total != b.total) return a.total > b.total;
    if (a.sameSize != b.sameSize) return a.sameSize;
    return a.path < b.path;
}

size_t readFully(int fd, uint8_t* buffer, size_t size, uint64_t offset)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t r = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break; // an error reads as the end of the file
        got += static_cast<size_t>(r);
    }
    return got;
}

// Entries (each with room for some candidates) and candidates of equal worth:
// augment(w) finds w one more candidate, taking one from another entry when
// that entry can have another instead, in at most `budget` steps.
constexpr size_t kMatchingSteps = 4096;
struct Matching {
    std::vector<std::vector<std::pair<int, const Found*>>> edges; // per entry: candidate, offer
    std::vector<int> owner;                                           // per candidate: its entry, or -1
    std::vector<const Found*> offer;
    std::vector<unsigned> seen;
    unsigned round = 0;
    size_t budget = 0;

    bool augment(int w)
    {
        for (const auto& [c, f] : edges[static_cast<size_t>(w)]) {
            const size_t at = static_cast<size_t>(c);
            if (seen[at] == round || budget == 0) continue;
            seen[at] = round;
            --budget;
            if (owner[at] < 0 || (owner[at] != w && augment(owner[at]))) {
                owner[at] = w;
                offer[at] = f;
                return true;
            }
        }
        return false;
    }
};

class Search {
public:
    Search(std::span<const Entry> entries, std::span<const uint64_t> checksums, size_t z, const MovedSearch& bounds)
        : checksums_(checksums), z_(z), filesLeft_(bounds.maxFiles), bytesLeft_(bounds.maxBytesRead),
          zeros_(z, 0), buffer_(std::max(z, kReadBytes / z * z))
    {
        zeroSector_ = Crc64::of(zeros_.data(), z_);
        const uint64_t count = checksums_.size();
        std::unordered_map<ProbeKey, std::vector<size_t>, ProbeKeyHash> bySum; // size, 0, checksum
        // Entries of a set do not overlap, so telling identical files apart
        // reads each entry's checksums a few times at most; a table whose
        // entries overlap gets no more than that before its files are all
        // taken as different.
        uint64_t comparesLeft = kClassesCompared * count + entries.size();
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.type != EntryType::File || e.size == 0 || e.offset % z_ != 0 || e.offset / z_ >= count) continue;
            Wanted w;
            w.members = {i};
            w.size = e.size;
            w.checksum = e.checksum;
            w.first = e.offset / z_;
            w.nominal = e.size / z_ + (e.size % z_ != 0);
            w.sectors = std::min(w.nominal, count - w.first);
            w.tail = e.size % z_ == 0 ? z_ : static_cast<size_t>(e.size % z_);
            std::vector<size_t>& same = bySum[ProbeKey{w.size, 0, w.checksum}];
            bool joined = false;
            for (size_t c = 0; c < same.size() && c < kClassesCompared && !joined; ++c) {
                Wanted& other = wanted_[same[c]];
                if (other.sectors != w.sectors || comparesLeft < w.sectors) continue;
                comparesLeft -= w.sectors;
                if (std::equal(checksums_.begin() + static_cast<ptrdiff_t>(w.first),
                               checksums_.begin() + static_cast<ptrdiff_t>(w.first + w.sectors),
                               checksums_.begin() + static_cast<ptrdiff_t>(other.first))) {
                    other.members.push_back(i);
                    joined = true;
                }
            }
            if (joined) continue;
            const size_t id = wanted_.size();
            same.push_back(id);
            wanted_.push_back(std::move(w));
            index(id);
        }
        kept_.resize(wanted_.size());
        for (const std::string& name : bounds.exclude) {
            struct stat st {};
            if (::stat(name.c_str(), &st) == 0) excludedFiles_.insert(identityOf(st));
            excludedNames_.insert(std::filesystem::path(name).lexically_normal().string());
        }
    }

    void walk(const std::string& root)
    {
        if (wanted_.empty() || !takeName()) return;
        struct stat st {};
        if (::stat(root.c_str(), &st) != 0) return;
        if (S_ISREG(st.st_mode)) {
            const int fd = ::open(root.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) examineOpened(fd, st, root);
            return;
        }
        if (!S_ISDIR(st.st_mode)) return;
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        std::string base = root;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        walkFolder(fd, base);
    }

    // Each candidate to one entry: offers in order of their worth, and among
    // offers of equal worth as many entries served as can be (by augmenting
    // paths, each search bounded), so that an entry whose few candidates
    // another could do without is not left with none.
    std::vector<std::optional<MovedCandidate>> assign(size_t entryCount) const
    {
        struct Offer {
            const Found* found;
            size_t wanted;
        };
        std::vector<Offer> offers;
        for (size_t w = 0; w < kept_.size(); ++w)
            for (const Found& f : kept_[w]) offers.push_back({&f, w});
        std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
            if (better(*a.found, *b.found)) return true;
            if (better(*b.found, *a.found)) return false;
            return a.wanted < b.wanted;
        });
        auto worth = [](const Found& f) { return std::tuple(f.solid, f.total, f.sameSize); };

        std::vector<std::optional<MovedCandidate>> result(entryCount);
        std::vector<size_t> given(wanted_.size(), 0); // members given a file so far
        std::unordered_set<Identity, IdentityHash> taken;
        for (size_t from = 0, to = 0; from < offers.size(); from = to) {
            while (to < offers.size() && worth(*offers[to].found) == worth(*offers[from].found)) ++to;
            Matching m;
            std::unordered_map<size_t, int> local; // wanted -> its place in m
            std::vector<size_t> which;             // and back
            std::unordered_map<Identity, int, IdentityHash> candidates;
            for (size_t i = from; i < to; ++i) {
                const Offer& o = offers[i];
                if (given[o.wanted] == wanted_[o.wanted].members.size() || taken.count(o.found->identity)) continue;
                const auto [w, newWanted] = local.try_emplace(o.wanted, static_cast<int>(which.size()));
                if (newWanted) {
                    which.push_back(o.wanted);
                    m.edges.emplace_back();
                }
                const auto [c, newCandidate] = candidates.try_emplace(o.found->identity, static_cast<int>(m.owner.size()));
                if (newCandidate) {
                    m.owner.push_back(-1);
                    m.offer.push_back(nullptr);
                    m.seen.push_back(0);
                }
                m.edges[static_cast<size_t>(w->second)].emplace_back(c->second, o.found);
            }
            for (size_t w = 0; w < which.size(); ++w)
                for (size_t slot = given[which[w]]; slot < wanted_[which[w]].members.size(); ++slot) {
                    ++m.round;
                    m.budget = kMatchingSteps;
                    if (!m.augment(static_cast<int>(w))) break;
                }
            std::vector<std::pair<size_t, const Found*>> won;
            for (size_t c = 0; c < m.owner.size(); ++c)
                if (m.owner[c] >= 0) won.emplace_back(which[static_cast<size_t>(m.owner[c])], m.offer[c]);
            std::sort(won.begin(), won.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : better(*a.second, *b.second);
            });
            for (const auto& [w, f] : won) {
                taken.insert(f->identity);
                result[wanted_[w].members[given[w]++]] = MovedCandidate{f->path, f->total};
            }
        }
        return result;
    }

private:
    // The lookups that lead a candidate to w: its first sector, and places
    // in a file of its size (the second, the middle, the last, and the first
    // not all zeros when the first is), each sector not all zeros.
    void index(size_t id)
    {
        const Wanted& w = wanted_[id];
        if (!blank(w, 0)) byFirst_.emplace(checksums_[w.first], id);
        std::vector<uint64_t> places;
        if (w.nominal >= 2) places = {1, w.nominal / 2, w.nominal - 1};
        if (blank(w, 0))
            for (uint64_t p = 1; p < w.sectors && p <= kSolidScan; ++p)
                if (!blank(w, p)) {
                    places.push_back(p);
                    break;
                }
        for (uint64_t p : places) {
            if (p >= w.sectors || blank(w, p)) continue;
            std::vector<uint64_t>& at = probes_[w.size];
            if (std::find(at.begin(), at.end(), p) == at.end()) {
                if (at.size() == kProbesPerSize) continue;
                at.push_back(p);
            }
            byProbe_.emplace(ProbeKey{w.size, p, checksums_[w.first + p]}, id);
        }
    }

    bool takeName()
    {
        if (filesLeft_ == 0) return false;
        --filesLeft_;
        return true;
    }
    bool takeBytes(uint64_t n)
    {
        if (n > bytesLeft_) {
            bytesLeft_ = 0; // the search stops at the first read it cannot afford
            return false;
        }
        bytesLeft_ -= n;
        return true;
    }
    bool exhausted() const { return filesLeft_ == 0 || bytesLeft_ == 0; }

    // Whether sector p of w is all zeros, by its checksum.
    bool blank(const Wanted& w, uint64_t p) const
    {
        const uint64_t c = checksums_[w.first + p];
        if (c == zeroSector_) return true;
        return p == w.nominal - 1 && w.tail < z_ && c == Crc64::of(zeros_.data(), w.tail);
    }

    // Folders depth first, each open folder one descriptor (at most
    // kMaxDepth + 1 of them), entries looked at without following links.
    void walkFolder(int rootFd, const std::string& rootPath)
    {
        struct Frame {
            DIR* dir;
            std::string path;
        };
        std::vector<Frame> stack;
        std::unordered_set<Identity, IdentityHash> folders;
        auto enter = [&](int fd, std::string path) {
            struct stat st {};
            DIR* dir = ::fstat(fd, &st) == 0 && folders.insert(identityOf(st)).second ? ::fdopendir(fd) : nullptr;
            if (dir) stack.push_back({dir, std::move(path)});
            else ::close(fd);
        };
        enter(rootFd, rootPath);
        while (!stack.empty()) {
            if (exhausted()) break;
            Frame& top = stack.back();
            const dirent* d = ::readdir(top.dir);
            if (!d) {
                ::closedir(top.dir);
                stack.pop_back();
                continue;
            }
            const std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            if (!takeName()) break;
            if (d->d_type == DT_LNK || d->d_type == DT_FIFO || d->d_type == DT_SOCK || d->d_type == DT_CHR ||
                d->d_type == DT_BLK)
                continue;
            const int dirFd = ::dirfd(top.dir);
            std::string path = top.path + "/";
            path += name;
            if (path.size() > kMaxPathLength) continue;
            struct stat st {};
            if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (stack.size() > kMaxDepth) continue;
                const int fd = ::openat(dirFd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) enter(fd, std::move(path)); // `top` is not used after this
            } else if (S_ISREG(st.st_mode)) {
                const int fd = ::openat(dirFd, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
                if (fd >= 0) examineOpened(fd, st, path);
            }
        }
        for (Frame& f : stack) ::closedir(f.dir);
    }

    // A candidate opened from the name `path` that lstat (or stat, for a
    // root) found as `seen`: still that regular file, or passed by. Closes fd.
    void examineOpened(int fd, const struct stat& seen, const std::string& path)
    {
        struct stat st {};
        const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && identityOf(st) == identityOf(seen);
        const Identity id = identityOf(st);
        if (same && st.st_size > 0 && !excludedFiles_.count(id) &&
            !excludedNames_.count(std::filesystem::path(path).lexically_normal().string()) &&
            examinedFiles_.insert(id).second)
            examine(fd, static_cast<uint64_t>(st.st_size), path, id);
        ::close(fd);
    }

    // The CRC-64 of `size` bytes at `data`, and of them followed by zeros up to Z.
    std::pair<uint64_t, uint64_t> sectorForms(const uint8_t* data, size_t size) const
    {
        Crc64 c;
        c.update(data, size);
        const uint64_t alone = c.value();
        c.update(zeros_.data(), z_ - size);
        return {alone, c.value()};
    }

    bool full(size_t w) const { return kept_[w].size() >= kKeptPerEntry + wanted_[w].members.size() - 1; }

    void examine(int fd, uint64_t size, const std::string& path, Identity id)
    {
        // The lookups: the first sector, then the places looked at in a file
        // of this size. `hits` gets an entry once for each lookup leading to it.
        std::vector<size_t> hits;
        auto collect = [&](auto range) {
            size_t scanned = 0;
            for (auto it = range.first; it != range.second && scanned < kLookupScan; ++it, ++scanned)
                hits.push_back(it->second);
        };
        const size_t head = static_cast<size_t>(std::min<uint64_t>(size, z_));
        if (!takeBytes(head) || readFully(fd, buffer_.data(), head, 0) != head) return;
        {
            const auto [alone, padded] = sectorForms(buffer_.data(), head);
            collect(byFirst_.equal_range(alone));
            if (head < z_) collect(byFirst_.equal_range(padded));
        }
        if (const auto places = probes_.find(size); places != probes_.end()) {
            const uint64_t nominal = size / z_ + (size % z_ != 0);
            for (uint64_t p : places->second) {
                const size_t bytes = p == nominal - 1 ? static_cast<size_t>(size - p * z_) : z_;
                if (!takeBytes(bytes) || readFully(fd, buffer_.data(), bytes, p * z_) != bytes) break;
                const auto [alone, padded] = sectorForms(buffer_.data(), bytes);
                collect(byProbe_.equal_range(ProbeKey{size, p, alone}));
                if (bytes < z_) collect(byProbe_.equal_range(ProbeKey{size, p, padded}));
            }
        }
        if (hits.empty()) return;
        std::sort(hits.begin(), hits.end());
        std::vector<std::pair<size_t, size_t>> led; // entry, lookups leading to it
        for (size_t h : hits) {
            if (led.empty() || led.back().first != h) led.push_back({h, 0});
            ++led.back().second;
        }
        std::sort(led.begin(), led.end(), [&](const auto& a, const auto& b) {
            if (a.second != b.second) return a.second > b.second;
            const bool sa = wanted_[a.first].size == size, sb = wanted_[b.first].size == size;
            if (sa != sb) return sa;
            if (full(a.first) != full(b.first)) return full(b.first);
            return a.first < b.first;
        });
        hits.clear();
        for (size_t i = 0; i < led.size() && i < kEntriesPerCandidate; ++i) hits.push_back(led[i].first);

        // Sector by sector, at the entries' offsets, as far as the candidate
        // and the longest of them go.
        uint64_t end = 0;
        for (size_t h : hits) end = std::max(end, std::min(wanted_[h].size, wanted_[h].sectors * z_));
        end = std::min(end, size);
        std::vector<Found> found(hits.size());
        const uint64_t last = checksums_.size() - 1;
        for (uint64_t at = 0; at < end;) {
            // What is left of the bytes allowed is still read and compared.
            const size_t want = static_cast<size_t>(std::min<uint64_t>({buffer_.size(), end - at, bytesLeft_}));
            if (want == 0 || !takeBytes(want)) break;
            const size_t got = readFully(fd, buffer_.data(), want, at);
            for (size_t s = 0; s * z_ < got; ++s) {
                const uint64_t j = at / z_ + s;
                const uint8_t* bytes = buffer_.data() + s * z_;
                const size_t have = std::min(z_, got - s * z_);
                std::optional<uint64_t> whole; // this sector's CRC-64 as a whole sector
                for (size_t i = 0; i < hits.size(); ++i) {
                    const Wanted& w = wanted_[hits[i]];
                    if (j >= w.sectors) continue;
                    const size_t need = j == w.nominal - 1 ? w.tail : z_;
                    if (have < need) continue;
                    const uint64_t c = checksums_[w.first + j];
                    bool match;
                    if (need == z_) {
                        if (!whole) whole = Crc64::of(bytes, z_);
                        match = *whole == c;
                    } else {
                        const auto [alone, padded] = sectorForms(bytes, need);
                        match = padded == c || (w.first + j == last && alone == c);
                    }
                    if (!match) continue;
                    ++found[i].total;
                    if (!blank(w, j)) ++found[i].solid;
                }
            }
            if (got < want) break;
            at += got;
        }
        for (size_t i = 0; i < hits.size(); ++i) {
            if (found[i].solid == 0) continue;
            found[i].sameSize = wanted_[hits[i]].size == size;
            found[i].path = path;
            found[i].identity = id;
            keep(hits[i], std::move(found[i]));
        }
    }

    // The entry's best candidates: kKeptPerEntry, and one more for each
    // further identical file it stands for.
    void keep(size_t w, Found f)
    {
        std::vector<Found>& list = kept_[w];
        const size_t room = kKeptPerEntry + wanted_[w].members.size() - 1;
        if (list.size() == room && !better(f, list.back())) return;
        list.insert(std::upper_bound(list.begin(), list.end(), f, better), std::move(f));
        if (list.size() > room) list.pop_back();
    }

    std::span<const uint64_t> checksums_;
    size_t z_;
    uint64_t filesLeft_, bytesLeft_;
    std::vector<uint8_t> zeros_;
    std::vector<uint8_t> buffer_;
    uint64_t zeroSector_ = 0;
    std::vector<Wanted> wanted_;
    std::unordered_multimap<uint64_t, size_t> byFirst_;
    std::unordered_multimap<ProbeKey, size_t, ProbeKeyHash> byProbe_;
    std::unordered_map<uint64_t, std::vector<uint64_t>> probes_; // places looked at, by file size
    std::vector<std::vector<Found>> kept_;
    std::unordered_set<Identity, IdentityHash> excludedFiles_, examinedFiles_;
    std::unordered_set<std::string> excludedNames_;
};

} // namespace

std::vector<std::optional<MovedCandidate>> findMoved(std::span<const Entry> wanted,
                                                     std::span<const uint64_t> sectorChecksums,
                                                     size_t sectorSize, const MovedSearch& search)
{
    if (sectorSize == 0 || sectorSize > kMaxSectorSize || sectorChecksums.empty())
        return std::vector<std::optional<MovedCandidate>>(wanted.size());
    Search s(wanted, sectorChecksums, sectorSize, search);
    for (const std::string& root : search.roots) s.walk(root);
    return s.assign(wanted.size());
}

} // namespace rvkec::tool::sets
