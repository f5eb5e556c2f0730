// SPDX-License-Identifier: MIT
// rvkec repair: FILE restored from FILE.rvk, the recovery data protect wrote
// beside it, or a container restored in place; and damaged recovery data
// written anew from the intact original.
//
// A restored file takes FILE's name only when it matches the original's
// checksum (or --force); the damaged copy is kept beside it. An intact FILE
// is never written: when only FILE.rvk is damaged, FILE.rvk alone is
// replaced, by the recovery data protect would write for FILE with the same
// code and sectors (the same bytes). A container is replaced as a whole, by
// the container encode would write for its original, only when all of the
// original was restored.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "checksums/crc.h"
#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format1/locate.h"
#include "format2/report.h"
#include "io/files.h"
#include "io/names.h"
#include "commands/json_report.h"
#include "commands/verdict.h"
#include "commands/set_commands.h"

namespace rvkec::tool {
namespace {

using format2::SectorState;

// Whether `data` holds the original exactly as it stands. The survey says so
// but when the sector table was lost (its sectors unchecked): then the whole
// file's CRC-64 against the header's.
bool fileIntact(Input* data, const format2::DecodeReport& r)
{
    if (!data || !r.accepted()) return false;
    if (!r.repaired()) return true;
    const auto& s = r.sectors[0];
    const bool onlyUnchecked = !s[static_cast<int>(SectorState::Moved)] && !s[static_cast<int>(SectorState::Bad)] &&
                               !s[static_cast<int>(SectorState::Missing)] && r.dataRegion == r.where.header.length;
    if (!onlyUnchecked || data->size() != r.where.header.length) return false;
    Crc64 crc;
    std::vector<uint8_t> buf(size_t{1} << 20);
    for (uint64_t at = 0; at < data->size();) {
        const size_t got = data->readAt(buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), data->size() - at)), at);
        if (got == 0) return false;
        crc.update(buf.data(), got);
        at += got;
    }
    return crc.value() == r.where.header.checksum;
}

// The other hard links of the file at `path` (a repair writes a new file
// under that name: the other names keep the bytes found), 0 for none.
uint64_t otherLinks(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return 0;
    return static_cast<uint64_t>(st.st_nlink) - 1;
}

// What the report says of those links once the file is replaced.
std::string linksNote(const std::string& shown, uint64_t links, bool damaged)
{
    if (links == 0) return {};
    return "  warning: " + shown + " had " + std::to_string(links) +
           (links == 1 ? " other hard link, which still names " : " other hard links, which still name ") +
           (damaged ? "the damaged file" : "the file as it was") + " (a repair writes a new file under this name)\n";
}

// Writes the recovery data (or container) of `original` to `path` with the
// code and sector size of `old`, replacing `replaced`, the file read there
// (the commit refuses a file changed since); it must describe the same
// original, and the original must not change while it is read. With a
// `keep` suffix the file replaced stays under a second name too, made in the
// commit; that name is returned (empty for none).
std::string writeAnew(Input& original, const std::string& path, const Input& replaced, const format2::Header& old,
                      const RepairArgs& a, const std::string& label, const std::string& keep = {})
{
    std::unique_ptr<Output> out = createOutput(path, original, placing(a.followSymlinks));
    out->expectReplacing(&replaced);
    const format2::Header h =
        format2::protect(original, *out, old.params, old.form, engineOptions(a.threads, label, old.sectorLog));
    if (h.checksum != old.checksum || h.length != old.length || original.changedSinceOpened())
        throw ToolError(out->name() + ": the original changed while it was read; nothing written");
    if (keep.empty()) {
        out->commit();
        return {};
    }
    return out->commitKeeping(keep);
}

// Recovery data is written anew with its header's code, so only from a
// header whose layout the files back (Layout::sectorsBackedBy, the bound the
// repair itself keeps to): a forged header that claims another code
// (RS(255,1), say) would have a rewrite cost hundreds of times the file it
// protects.
void refuseUnbackedRewrite(const format2::DecodeReport& r, const std::string& shown)
{
    if (!format2::Layout(r.where.header).sectorsBackedBy(r.dataRegion + r.recoveryRegion))
        throw ToolError(shown + ": its header claims a layout far larger than the files hold (forged, or another "
                                "file's); not written anew (protect the file again to replace it)");
}

int repairContainer(const RepairArgs& a, Input& box, const format2::Located& where)
{
    const std::string& shown = box.name();
    if (a.fileGiven) throw UsageError("repair: " + shown + " is a container (written by encode); it takes no FILE");
    const format2::Header& h = where.header;
    // The original restored to a temporary file (io's scratch output, under
    // $TMPDIR), never more of it than the container could hold or than a
    // stream's copy may be, whichever is more. A header that claims more
    // (forged, or the container cut short before its recovery data, which
    // is then beyond repair anyway) is only checked, as verify does, and
    // fills no disk.
    const uint64_t links = otherLinks(a.recovery);
    const uint64_t cap = std::max<uint64_t>(box.size(), kStreamSpoolLimit);
    std::optional<ScratchOutput> original;
    if (h.length <= cap) original.emplace(cap);
    const format2::DecodeReport r =
        format2::decode(&box, format2::containerOriginal(where).start, format2::containerOriginal(where).end, box, where, original ? &*original : nullptr,
                        engineOptions(a.threads, "rvkec: repairing " + shown, 0, a.decoder));
    const Verdict v = verdictOf(r);
    std::string note;
    Written written = Written::NotApplicable;
    Actions done;
    done.output = a.recovery;
    if (v == Verdict::Intact) {
        note = "  " + shown + " is intact; nothing to repair\n";
    } else if (v == Verdict::Repairable) {
        const bool dataDamaged = r.repaired();
        if (!original) throw ToolError(shown + ": its original is longer than the container can hold; nothing written");
        refuseUnbackedRewrite(r, shown);
        std::unique_ptr<Input> in = original->reader(h.length);
        // The damaged copy is kept (a second name of the container
        // replaced) as part of the commit, which refuses a container changed
        // since it was read.
        done.backup = writeAnew(*in, a.recovery, box, h, a, "rvkec: rewriting " + shown,
                                dataDamaged && a.backup ? ".damaged" : "");
        if (!done.backup.empty()) note = "  the damaged copy is kept as " + done.backup + "\n";
        written = Written::Intact;
        done.outputWritten = true;
        done.recoveryRewritten = true;
        done.otherLinks = links;
        note += linksNote(shown, links, dataDamaged);
        note += "  " + shown + " written anew: " +
                (dataDamaged ? std::string("its original restored, its recovery data at full strength\n")
                             : std::string("its original was intact; its recovery data at full strength again\n"));
    } else {
        // Never a container rebuilt around damaged data: its recovery data
        // is all that could still restore it.
        written = Written::Nothing;
        note = "  " + shown + " left as it is" +
               (a.force ? std::string(" (--force: rvkec decode --force writes what could be restored)\n")
                        : std::string("\n"));
    }
    const int status = writeStatus(v);
    emitReport(a.json, a.quiet, stdout, format2::formatReport(shown, "", r, written, a.force, kForceListsAll) + note,
               [&] { return jsonReport("repair", status, a.recovery, "", r, done); });
    return status;
}

int repairDetached(const RepairArgs& a, Input& rec, const format2::Located& where)
{
    const std::string& recShown = rec.name();
    const std::string fileShown = printableName(a.file);
    std::unique_ptr<Input> data = openIfThere(a.file);
    if (data && !data->seekable()) throw ToolError(fileShown + ": not a regular file");
    const uint64_t links = data ? otherLinks(a.file) : 0;
    std::unique_ptr<Output> out = createOutput(a.file, rec, placing(a.followSymlinks));
    out->expectReplacing(data.get()); // the file read is the file replaced
    const format2::DecodeReport r = format2::decode(data.get(), 0, data ? data->size() : 0, rec, where, out.get(),
                                                    engineOptions(a.threads, "rvkec: repairing " + fileShown, 0, a.decoder));
    const bool hadData = data != nullptr;
    // Intact as found, and still as it was when read: a FILE written to
    // since is neither left as intact nor the source of new recovery data.
    const bool intactAsFound = fileIntact(data.get(), r) && !data->changedSinceOpened();
    const std::optional<FileState> found = data ? data->state() : std::nullopt;
    data.reset();
    std::string note;
    Written written = Written::Nothing;
    Actions done;
    done.output = a.file;
    if (intactAsFound) {
        out.reset(); // nothing written: FILE stays as it is, the same file
        written = Written::NotApplicable;
        note = "  " + fileShown + " is intact; left as it is\n";
    } else if (r.accepted() || a.force) {
        // The damaged copy is kept (a second name of the file replaced) as
        // part of the commit, which refuses a FILE changed since it was read.
        done.backup = hadData && a.backup ? out->commitKeeping(".damaged") : (out->commit(), std::string());
        if (!done.backup.empty()) note = "  the damaged copy is kept as " + done.backup + "\n";
        done.outputWritten = true;
        written = r.accepted() ? Written::Intact : Written::WithDamage;
        done.otherLinks = links;
        note += linksNote(fileShown, links, true);
        note += "  " + fileShown +
                (r.accepted() ? " restored\n"
                 : r.foreign  ? " replaced with the file the recovery data was made for (--force)\n"
                              : " replaced with the damage left (--force)\n");
    }
    out.reset();
    // Recovery data that is damaged itself is written anew from the
    // original, once that is intact: the next damage meets it at full
    // strength. FILE is read again, and must be the file just found intact
    // (or just restored): its bytes are checked against the original's
    // checksum as they are read, and FILE.rvk is replaced only if it is
    // still the file read.
    if (r.accepted() && recoveryDamaged(r) && (intactAsFound || done.outputWritten)) {
        std::unique_ptr<Input> restored = openInput(a.file, Opening::NoFifo);
        if (!restored->seekable()) throw ToolError(fileShown + ": not a regular file");
        refuseUnbackedRewrite(r, recShown);
        if (intactAsFound && restored->state() != found)
            throw ToolError(fileShown + ": changed since it was read; " + recShown + " not written anew");
        writeAnew(*restored, a.recovery, rec, where.header, a, "rvkec: rewriting " + recShown);
        note += "  " + recShown + " was damaged itself; written anew from the intact " + fileShown + "\n";
        done.recoveryRewritten = true;
    }
    const int status = writeStatus(verdictOf(r));
    emitReport(a.json, a.quiet, stdout, format2::formatReport(recShown, fileShown, r, written, a.force) + note,
               [&] { return jsonReport("repair", status, a.recovery, a.file, r, done); });
    return status;
}

// No format-2 header in `rec`: the error that verify and decode give for
// the same file, so that one situation has one exit status whatever the
// command (1 for a file whose every header copy is damaged beyond repair,
// 2 for one that is no container, or a format-1 container, which repair
// does not write).
[[noreturn]] void noHeader(Input& rec)
{
    rec.seek(0);
    format1::openContainer(rec); // throws for a file that is no intact format-1 container
    throw ToolError(rec.name() + ": a format-1 container; rvkec decode restores it, repair writes format 2 only");
}

} // namespace

int runRepair(std::span<const std::string> args)
{
    const auto a = parseRepair(args);
    if (!a) {
        printHelp(commandHelp("repair"));
        return kExitOk;
    }
    const auto noFile = [&] {
        return UsageError("repair: " + printableName(a->recovery) + " does not end in .rvk; name the file to repair too");
    };
    if (a->file.empty() && !exists(a->recovery)) throw noFile();
    std::unique_ptr<Input> rec = openInput(a->recovery, Opening::NoFifo);
    if (!rec->seekable()) throw ToolError(rec->name() + ": not a regular file");
    const auto where = format2::detect(*rec);
    if (!where) noHeader(*rec);
    if (where->header.kind == format2::Kind::Set) return repairSet(*a, *rec, *where);
    if (a->roots.size() > 1 || !a->base.empty())
        throw UsageError("repair: " + rec->name() + " protects one file; it takes one FILE and no --base");
    if (where->header.form == format2::Form::Container) return repairContainer(*a, *rec, *where);
    if (a->file.empty()) throw noFile();
    return repairDetached(*a, *rec, *where);
}

} // namespace rvkec::tool
