// SPDX-License-Identifier: MIT
// rvkec repair SET.rvk [PATH...]: the files and folders of a set that are
// not intact at their names written anew from the set's recovery data, each
// through the same commit as one file's repair (a new file beside it, the
// damaged copy kept as NAME.damaged unless --no-backup), reached from the
// base folder without following a link; the others left alone. The file
// table is untrusted: a name it gives that would lead out of the base is
// refused, never written.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "checksums/crc.h"
#include "commands/common.h"
#include "commands/json_report.h"
#include "commands/set_commands.h"
#include "commands/set_report.h"
#include "common/errors.h"
#include "format2/verdict.h"
#include "io/names.h"
#include "sets/examine.h"

namespace rvkec::tool {
namespace {

constexpr uint32_t kSpecialBits = 07000; // set-user-ID, set-group-ID, sticky

timespec timeOf(int64_t ns)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    if (t.tv_nsec < 0) {
        t.tv_nsec += 1'000'000'000;
        t.tv_sec -= 1;
    }
    return t;
}

// Whether bytes [offset, offset + size) of `data` have CRC-64 `want`.
bool bytesMatch(Input& data, uint64_t offset, uint64_t size, uint64_t want)
{
    Crc64 crc;
    std::vector<uint8_t> buf(size_t{1} << 20);
    for (uint64_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - at));
        if (data.readAt(buf.data(), n, offset + at) != n) return false;
        crc.update(buf.data(), n);
        at += n;
    }
    return crc.value() == want;
}

// Writes entry `r`'s file under its name from the restored set data.
void restoreFile(sets::EntryReport& r, const sets::BaseFolder& base, Input& restored, bool backup)
{
    const sets::Entry& e = r.entry;
    const std::string shown = printableName(e.path);
    if (e.size > 0 && !bytesMatch(restored, e.offset, e.size, e.checksum)) {
        r.refused = "its restored bytes do not match its checksum";
        return;
    }
    sets::FolderAt parent = base.parentOf(e.path, true);
    if (!parent.fd) {
        r.refused = parent.why;
        return;
    }
    const std::string leaf = sets::BaseFolder::leaf(e.path);
    try {
        // The file read at the name is the one replaced (none: nothing there).
        std::unique_ptr<Input> atName;
        if (r.stateAtName) {
            atName = openInputAt(parent.fd.get(), leaf, shown);
            if (atName->state() != r.stateAtName) throw ToolError(shown + ": changed since it was read; not replaced");
        }
        std::unique_ptr<Output> out = createOutputAt(parent.fd.get(), leaf, shown, lessUmask(e.mode & 0777));
        out->expectReplacing(atName.get());
        std::vector<uint8_t> buf(size_t{1} << 20);
        for (uint64_t at = 0; at < e.size;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), e.size - at));
            if (restored.readAt(buf.data(), n, e.offset + at) != n) throw ToolError(shown + ": the restored data ended early");
            out->write(buf.data(), n);
            at += n;
        }
        const bool replaces = out->replacesAFile();
        if (replaces && backup) r.backup = out->commitKeeping(".damaged");
        else out->commit();
    } catch (const ToolError& err) {
        r.refused = err.what();
        return;
    }
    r.restored = true;
    if (e.mode & kSpecialBits) r.note = "its set-user-ID, set-group-ID and sticky bits are not restored";
    const timespec times[2] = {{0, UTIME_OMIT}, timeOf(e.mtimeNs)};
    ::utimensat(parent.fd.get(), leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Makes entry `r`'s folder (and those on the way) under the base.
void restoreFolder(sets::EntryReport& r, const sets::BaseFolder& base)
{
    sets::FolderAt f = base.folder(r.entry.path, true);
    if (!f.fd) {
        r.refused = f.why;
        return;
    }
    r.restored = true;
    if (r.entry.mode & kSpecialBits) r.note = "its set-user-ID, set-group-ID and sticky bits are not restored";
}

// A made folder's permission bits (less the umask: a recovery file's table
// makes nothing more open than the user's files are made) and time, once
// everything in it is written (its time would change with every file put
// in it).
void settleFolder(const sets::EntryReport& r, const sets::BaseFolder& base)
{
    sets::FolderAt f = base.folder(r.entry.path, false);
    if (!f.fd) return;
    ::fchmod(f.fd.get(), lessUmask(r.entry.mode & 0777));
    const timespec times[2] = {{0, UTIME_OMIT}, timeOf(r.entry.mtimeNs)};
    ::futimens(f.fd.get(), times);
}

} // namespace

int repairSet(const RepairArgs& a, Input& recovery, const format2::Located& where)
{
    const std::string basePath = setBase(a.recovery, a.base);
    const sets::BaseFolder base(basePath);
    const format2::Header& h = where.header;
    // The set's data restored to a temporary file, never more of it than
    // its length (which the examination refuses to decode unless the files
    // and the recovery data together could back it).
    ScratchOutput scratch(h.length);
    sets::Examination x = sets::examineSet(recovery, where, {&base, a.recovery, a.roots}, &scratch,
                                           engineOptions(a.threads, "rvkec: repairing " + recovery.name(), 0, a.decoder));
    const Verdict before = verdictOf(x);
    Actions done;
    std::string note;
    if (x.data && x.data->changedSinceOpened())
        throw ToolError(recovery.name() + ": a file of the set changed while it was read; nothing written");
    if (before == Verdict::Intact) {
        note = reportLine("set result", "intact; nothing to repair");
    } else if (!x.entries.empty()) {
        // Without the set's data decoded only folders and empty files are
        // restorable.
        std::unique_ptr<Input> restored = x.decoded ? scratch.reader(h.length) : std::make_unique<MemoryInput>(std::span<const uint8_t>());
        for (sets::EntryReport& r : x.entries) {
            if (r.found == sets::Found::Intact || !r.restorable) continue;
            if (r.entry.type == sets::EntryType::Folder) restoreFolder(r, base);
            else restoreFile(r, base, *restored, a.backup);
        }
        for (auto r = x.entries.rbegin(); r != x.entries.rend(); ++r)
            if (r->restored && r->entry.type == sets::EntryType::Folder) settleFolder(*r, base);
        const bool allRestored = x.dropped.empty() &&
                                 std::all_of(x.entries.begin(), x.entries.end(), [](const sets::EntryReport& r) {
                                     return r.found == sets::Found::Intact || r.restored;
                                 });
        // Damaged recovery data is written anew from the set's data once
        // all of it is intact: the same code, sectors and file table, so
        // the same bytes protect wrote.
        if (allRestored && x.decoded && x.decoded->accepted() && format2::recoveryDamaged(*x.decoded)) {
            std::unique_ptr<Output> out = createOutput(a.recovery, *restored, placing(a.followSymlinks));
            out->expectReplacing(&recovery);
            const format2::Header again = format2::protect(*restored, *out, h.params, h.form,
                                                           engineOptions(a.threads, "rvkec: rewriting " + recovery.name(), h.sectorLog),
                                                           x.fileTable);
            if (again.checksum != h.checksum || again.length != h.length)
                throw ToolError(out->name() + ": the set's data changed while it was read; nothing written");
            out->commit();
            done.recoveryRewritten = true;
            note += reportLine("recovery data", recovery.name() + " was damaged itself; written anew");
        }
        done.outputWritten = std::any_of(x.entries.begin(), x.entries.end(), [](const sets::EntryReport& r) { return r.restored; });
        note += reportLine("set result", allRestored ? "restored" : "damage left beyond repair");
    } else if (x.decoded) {
        note = reportLine("set result", "nothing to restore");
    } else {
        note = reportLine("set result", "damaged beyond repair; nothing written");
    }
    const bool allGood = x.problem.empty() && x.dropped.empty() &&
                         std::all_of(x.entries.begin(), x.entries.end(), [](const sets::EntryReport& r) {
                             return r.found == sets::Found::Intact || r.restored;
                         });
    const int status = allGood ? kExitOk : kExitDamaged;
    done.output = basePath;
    emitReport(a.json, a.quiet, stdout, formatSetReport(recovery.name(), basePath, x, Written::NotApplicable, true) + note,
               [&] { return jsonSetReport("repair", status, before, a.recovery, basePath, x, done); });
    return status;
}

} // namespace rvkec::tool
