// SPDX-License-Identifier: MIT
// rvkec repair: FILE restored from FILE.rvk, the recovery data protect wrote
// beside it. The restored file takes FILE's name only when it matches the
// original's checksum (or --force); the damaged copy is kept beside it.
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format2/report.h"
#include "io/files.h"

namespace rvkec::tool {

int runRepair(std::span<const std::string> args)
{
    const auto a = parseRepair(args);
    if (!a) {
        printHelp(commandHelp("repair"));
        return kExitOk;
    }
    std::unique_ptr<Input> rec = openInput(a->recovery);
    if (!rec->seekable()) throw ToolError(a->recovery + ": not a regular file");
    const auto where = format2::detect(*rec);
    if (!where) throw ToolError(a->recovery + ": no format-2 recovery data found");
    if (where->header.form != format2::Form::Detached)
        throw ToolError(a->recovery + ": is a container (written by encode); use rvkec decode");
    std::unique_ptr<Input> data = openIfThere(a->file);
    if (data && !data->seekable()) throw ToolError(a->file + ": not a regular file");
    std::unique_ptr<Output> out = createOutput(a->file, *rec);
    const format2::DecodeReport r = format2::decode(data.get(), 0, data ? data->size() : 0, *rec, *where, out.get(),
                                                    engineOptions(a->threads, "rvkec: repairing " + a->file, 0, a->decoder));
    const bool hadData = data != nullptr;
    data.reset();
    std::string note;
    Written written = Written::Nothing;
    if (r.accepted() && !r.repaired()) {
        written = Written::NotApplicable;
        note = "  " + a->file + " is intact; nothing to repair\n";
    } else if (r.accepted() || a->force) {
        if (hadData && a->backup) note = "  the damaged copy is kept as " + keepBackup(a->file) + "\n";
        out->commit();
        written = r.accepted() ? Written::Intact : Written::WithDamage;
        note += "  " + a->file + (r.accepted() ? " restored\n" : " replaced with the damage left (--force)\n");
    }
    if (!a->quiet) print(stdout, format2::formatReport(a->recovery, a->file, r, written, a->force) + note);
    return r.accepted() ? kExitOk : kExitDamaged;
}

} // namespace rvkec::tool
