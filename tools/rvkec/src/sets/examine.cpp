// SPDX-License-Identifier: MIT
#include "sets/examine.h"

#include <algorithm>
#include <exception>

#include "checksums/crc.h"
#include "common/errors.h"
#include "format2/verdict.h"
#include "io/names.h"
#include "sets/each_file.h"
#include "sets/find_moved.h"

namespace rvkec::tool::sets {
namespace {

// Whether `in` holds exactly `e`'s bytes; `buf` (kept from file to file)
// holds up to a megabyte of them at a time.
bool holdsEntry(Input& in, const Entry& e, std::vector<uint8_t>& buf)
{
    if (in.size() != e.size) return false;
    Crc64 crc;
    if (buf.size() < std::min<uint64_t>(e.size, size_t{1} << 20))
        buf.resize(static_cast<size_t>(std::min<uint64_t>(e.size, size_t{1} << 20)));
    for (uint64_t at = 0; at < e.size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), e.size - at));
        if (const uint8_t* v = in.view(at, want)) crc.update(v, want);
        else {
            const size_t got = in.readAt(buf.data(), want, at);
            if (got != want) return false;
            crc.update(buf.data(), want);
        }
        at += want;
    }
    return crc.value() == e.checksum;
}

// Whether [first, last) meets any of the ranges.
bool touches(const std::vector<ByteRange>& ranges, uint64_t first, uint64_t last)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const ByteRange& r) { return r.first < last && first < r.last; });
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder == "." ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string_view foundName(Found f)
{
    switch (f) {
    case Found::Intact: return "intact";
    case Found::Damaged: return "damaged";
    case Found::Missing: return "missing";
    case Found::Elsewhere: return "found elsewhere";
    }
    return "";
}

bool Examination::allIntact() const
{
    return problem.empty() && dropped.empty() && decoded && decoded->accepted() && !decoded->repaired() &&
           !format2::recoveryDamaged(*decoded) &&
           std::all_of(entries.begin(), entries.end(), [](const EntryReport& e) { return e.found == Found::Intact; });
}

bool Examination::allRestorable() const
{
    return problem.empty() && dropped.empty() && decoded &&
           std::all_of(entries.begin(), entries.end(), [](const EntryReport& e) {
               return e.found == Found::Intact || e.restorable;
           });
}

Examination examineSet(Input& recovery, const format2::Located& located, const Where& where, Output* out,
                       const format2::Options& options)
{
    Examination x;
    x.header = located.header;
    const format2::Layout lay(located.header);
    const uint64_t z = lay.sector();
    std::optional<format2::Metadata> meta = format2::readMetadata(recovery, located);
    if (!meta) {
        x.problem = "its sector table and file table are lost (both copies beyond repair)";
        return x;
    }
    x.fileTable = std::move(meta->fileTable);
    FileTableRead table = readFileTable(x.fileTable, located.header.length, z);
    x.dropped = std::move(table.dropped);
    if (!table.problem.empty()) {
        x.problem = "its file table is refused: " + table.problem;
        return x;
    }

    // Only looked at (verify): the common case first, every file at its
    // name with its size and every folder there. One decode over the set's
    // data then tells whether each file holds what was protected: all its
    // sectors as their checksums say, and the whole data as its CRC-64 says,
    // which is what reading each file on its own would tell. Anything else
    // is looked at file by file below, and decoded again.
    if (!out) {
        const auto states = std::make_shared<StatesAt>(*where.base);
        std::vector<SetInput::Piece> pieces;
        std::vector<std::optional<FileState>> found(table.entries.size());
        bool allThere = true;
        for (size_t i = 0; i < table.entries.size() && allThere; ++i) {
            const Entry& en = table.entries[i];
            if (en.type == EntryType::Folder) {
                allThere = static_cast<bool>(where.base->folder(en.path, false).fd);
                continue;
            }
            found[i] = states->stateOf(en.path);
            allThere = found[i] && found[i]->size == en.size;
            if (!allThere || en.size == 0) continue;
            pieces.push_back({en.offset, en.size, nullptr,
                              [base = where.base, path = en.path] {
                                  std::string why;
                                  bool gone = false;
                                  return base->openFile(path, why, gone);
                              },
                              found[i], [states, path = en.path] { return states->stateOf(path); }});
        }
        if (allThere) {
            auto data = std::make_unique<SetInput>(recovery.name(), located.header.length, std::move(pieces));
            format2::DecodeReport d = format2::decode(data.get(), 0, located.header.length, recovery, located, nullptr, options);
            if (d.intact() && !d.repaired()) {
                for (size_t i = 0; i < table.entries.size(); ++i) {
                    EntryReport r;
                    r.entry = std::move(table.entries[i]);
                    r.found = Found::Intact;
                    r.stateAtName = found[i];
                    x.entries.push_back(std::move(r));
                }
                x.data = std::move(data);
                x.decoded = std::move(d);
                return x;
            }
        }
    }

    // Each entry at its name; a file is read and closed again (a set may
    // hold more files than may be open at once), then read through its
    // name again as its state was.
    const BaseFolder& base = *where.base;
    std::vector<SetInput::Piece> sources;
    std::vector<Entry> wanted;
    std::vector<size_t> wantedAt;
    MovedSearch search;
    search.roots = where.roots.empty() ? std::vector<std::string>{where.base->path()} : where.roots;
    search.exclude.push_back(where.recoveryPath);
    const auto states = std::make_shared<StatesAt>(base);
    sources.reserve(table.entries.size());
    x.entries.resize(table.entries.size());
    for (size_t i = 0; i < table.entries.size(); ++i) x.entries[i].entry = std::move(table.entries[i]);
    // Looked at on all the threads asked for, each holding one file open at
    // a time; then taken in the table's order.
    const std::vector<std::exception_ptr> failed =
        eachFile<std::vector<uint8_t>>(x.entries.size(), options.threads, [&](size_t i, std::vector<uint8_t>& buf) {
            EntryReport& r = x.entries[i];
            const Entry& en = r.entry;
            if (en.type == EntryType::Folder) {
                FolderAt f = where.base->folder(en.path, false);
                r.found = f.fd ? Found::Intact : Found::Missing;
                r.why = f.why;
                return;
            }
            bool missing = false;
            std::unique_ptr<Input> in = base.openFile(en.path, r.why, missing);
            if (in) r.stateAtName = in->state();
            r.found = !in ? Found::Missing : holdsEntry(*in, en, buf) ? Found::Intact : Found::Damaged;
        });
    for (size_t i = 0; i < x.entries.size(); ++i) {
        if (failed[i]) std::rethrow_exception(failed[i]);
        const EntryReport& r = x.entries[i];
        const Entry& en = r.entry;
        SetInput::Piece piece{en.offset, en.size, nullptr, {}, std::nullopt, {}};
        if (en.type != EntryType::Folder) {
            if (r.stateAtName) {
                piece.state = r.stateAtName;
                piece.reopen = [&base, path = en.path] {
                    std::string why;
                    bool gone = false;
                    return base.openFile(path, why, gone);
                };
                piece.look = [states, path = en.path] { return states->stateOf(path); };
            }
            if (r.found == Found::Intact) search.exclude.push_back(joined(where.base->path(), en.path));
            if (r.found != Found::Intact && en.size > 0) {
                wanted.push_back(en);
                wantedAt.push_back(i);
            }
        }
        sources.push_back(std::move(piece));
    }

    // The files not intact at their names, searched for by their sectors.
    if (!wanted.empty()) {
        const std::vector<uint64_t> dataSectors(meta->sectors.begin(),
                                                meta->sectors.begin() + static_cast<std::ptrdiff_t>(lay.dataSectors()));
        const auto moved = findMoved(wanted, dataSectors, z, search);
        for (size_t i = 0; i < wanted.size() && i < moved.size(); ++i) {
            if (!moved[i]) continue;
            EntryReport& r = x.entries[wantedAt[i]];
            const uint64_t sectors = (r.entry.size + z - 1) / z;
            // A damaged file at its name gives way only to a whole copy.
            if (r.found == Found::Damaged && moved[i]->sectorsMatching < sectors) continue;
            const auto open = [path = moved[i]->path]() -> std::unique_ptr<Input> {
                try {
                    std::unique_ptr<Input> in = openInput(path, Opening::NoFifo);
                    return in->seekable() ? std::move(in) : nullptr;
                } catch (const ToolError&) {
                    return nullptr;
                }
            };
            const std::unique_ptr<Input> found = open();
            if (!found) continue;
            r.found = Found::Elsewhere;
            r.elsewhere = moved[i]->path;
            sources[wantedAt[i]].state = found->state();
            sources[wantedAt[i]].reopen = open;
            sources[wantedAt[i]].look = nullptr;
        }
    }

    // The set's data as found, and its repair.
    std::vector<SetInput::Piece> pieces;
    pieces.reserve(sources.size());
    for (size_t i = 0; i < x.entries.size(); ++i) {
        const Entry& e = x.entries[i].entry;
        if (e.type != EntryType::File || e.size == 0) continue;
        pieces.push_back(std::move(sources[i]));
    }
    x.data = std::make_unique<SetInput>(recovery.name(), located.header.length, std::move(pieces));
    // Each column needs all but n - k of its sectors: a set of which less
    // is there than the data's length less the recovery data's is beyond
    // repair whatever its header says, and is not decoded at all.
    if (x.data->bytesPresent() + recovery.size() + z < located.header.length) {
        x.problem = "too little of the set's data is there to repair it";
        // Folders and empty files need none of it.
        for (EntryReport& r : x.entries)
            r.restorable = r.found != Found::Intact && (r.entry.type == EntryType::Folder || r.entry.size == 0);
        return x;
    }
    x.decoded = format2::decode(x.data.get(), 0, located.header.length, recovery, located, out, options);
    const format2::DecodeReport& d = *x.decoded;
    for (EntryReport& r : x.entries) {
        if (r.found == Found::Intact) continue;
        const Entry& e = r.entry;
        r.restorable = e.type == EntryType::Folder || e.size == 0 ||
                       (!d.unbacked && d.surveyed && !touches(d.damaged, e.offset, e.offset + e.size));
    }
    return x;
}

} // namespace rvkec::tool::sets
