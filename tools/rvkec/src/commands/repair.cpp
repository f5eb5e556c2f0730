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
#include <cstdio>

#include "checksums/crc.h"
#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format2/report.h"
#include "io/files.h"
#include "report/json_report.h"
#include "report/verdict.h"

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

// Writes the recovery data (or container) of `original` to `path` with the
// code and sector size of `old`, replacing what is there; it must describe
// the same original.
format2::Header writeAnew(Input& original, const std::string& path, const format2::Header& old, int threads,
                          const std::string& label)
{
    std::unique_ptr<Output> out = createOutput(path, original);
    const format2::Header h =
        format2::protect(original, *out, old.params, old.form, engineOptions(threads, label, old.sectorLog));
    if (h.checksum != old.checksum || h.length != old.length)
        throw ToolError(path + ": the original changed while it was read; nothing written");
    out->commit();
    return h;
}

int repairContainer(const RepairArgs& a, Input& box, const format2::Located& where)
{
    if (a.fileGiven)
        throw UsageError("repair: " + a.recovery + " is a container (written by encode); it takes no FILE");
    const format2::Header& h = where.header;
    ScratchFile original;
    const format2::DecodeReport r = format2::decode(&box, format2::kLeadBytes, where.base, box, where, &original,
                                                    engineOptions(a.threads, "rvkec: repairing " + a.recovery, 0, a.decoder));
    const Verdict v = verdictOf(r);
    std::string note;
    Written written = Written::NotApplicable;
    Actions done;
    done.output = a.recovery;
    if (v == Verdict::Intact) {
        note = "  " + a.recovery + " is intact; nothing to repair\n";
    } else if (v == Verdict::Repairable) {
        const bool dataDamaged = r.repaired();
        std::unique_ptr<Input> in = original.reader(h.length);
        if (dataDamaged && a.backup) {
            done.backup = keepBackup(a.recovery);
            note = "  the damaged copy is kept as " + done.backup + "\n";
        }
        writeAnew(*in, a.recovery, h, a.threads, "rvkec: rewriting " + a.recovery);
        written = Written::Intact;
        done.outputWritten = true;
        done.recoveryRewritten = true;
        note += "  " + a.recovery + " written anew: " +
                (dataDamaged ? std::string("its original restored, its recovery data at full strength\n")
                             : std::string("its original was intact; its recovery data at full strength again\n"));
    } else {
        // Never a container rebuilt around damaged data: its recovery data
        // is all that could still restore it.
        written = Written::Nothing;
        note = "  " + a.recovery + " left as it is" +
               (a.force ? std::string(" (--force: rvkec decode --force writes what could be restored)\n")
                        : std::string("\n"));
    }
    const int status = writeStatus(v);
    emitReport(a.json, a.quiet, stdout, format2::formatReport(a.recovery, "", r, written, a.force, kForceListsAll) + note,
               [&] { return jsonReport("repair", status, a.recovery, "", r, done); });
    return status;
}

int repairDetached(const RepairArgs& a, Input& rec, const format2::Located& where)
{
    std::unique_ptr<Input> data = openIfThere(a.file);
    if (data && !data->seekable()) throw ToolError(a.file + ": not a regular file");
    std::unique_ptr<Output> out = createOutput(a.file, rec);
    const format2::DecodeReport r = format2::decode(data.get(), 0, data ? data->size() : 0, rec, where, out.get(),
                                                    engineOptions(a.threads, "rvkec: repairing " + a.file, 0, a.decoder));
    const bool hadData = data != nullptr;
    const bool intactAsFound = fileIntact(data.get(), r);
    data.reset();
    std::string note;
    Written written = Written::Nothing;
    Actions done;
    done.output = a.file;
    if (intactAsFound) {
        out.reset(); // nothing written: FILE stays as it is, the same file
        written = Written::NotApplicable;
        note = "  " + a.file + " is intact; left as it is\n";
    } else if (r.accepted() || a.force) {
        if (hadData && a.backup) {
            done.backup = keepBackup(a.file);
            note = "  the damaged copy is kept as " + done.backup + "\n";
        }
        out->commit();
        done.outputWritten = true;
        written = r.accepted() ? Written::Intact : Written::WithDamage;
        note += "  " + a.file + (r.accepted() ? " restored\n" : " replaced with the damage left (--force)\n");
    }
    out.reset();
    // Recovery data that is damaged itself is written anew from the
    // original, once that is intact: the next damage meets it at full
    // strength.
    if (r.accepted() && recoveryDamaged(r)) {
        std::unique_ptr<Input> restored = openInput(a.file);
        writeAnew(*restored, a.recovery, where.header, a.threads, "rvkec: rewriting " + a.recovery);
        note += "  " + a.recovery + " was damaged itself; written anew from the intact " + a.file + "\n";
        done.recoveryRewritten = true;
    }
    const int status = writeStatus(verdictOf(r));
    emitReport(a.json, a.quiet, stdout, format2::formatReport(a.recovery, a.file, r, written, a.force) + note,
               [&] { return jsonReport("repair", status, a.recovery, a.file, r, done); });
    return status;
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
        return UsageError("repair: '" + a->recovery + "' does not end in .rvk; name the file to repair too");
    };
    if (a->file.empty() && !exists(a->recovery)) throw noFile();
    std::unique_ptr<Input> rec = openInput(a->recovery);
    if (!rec->seekable()) throw ToolError(a->recovery + ": not a regular file");
    const auto where = format2::detect(*rec);
    if (!where) throw ToolError(a->recovery + ": no format-2 recovery data found");
    if (where->header.form == format2::Form::Container) return repairContainer(*a, *rec, *where);
    if (a->file.empty()) throw noFile();
    return repairDetached(*a, *rec, *where);
}

} // namespace rvkec::tool
