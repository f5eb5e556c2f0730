// SPDX-License-Identifier: MIT
// rvkec protect: FILE's recovery data alone, to FILE.rvk, and the summary of
// what it survives; with -o SET.rvk, a set's (protect_set.cpp).
#include <sys/stat.h>

#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format2/report.h"
#include "io/files.h"
#include "commands/json_report.h"
#include "commands/protect_set.h"
#include "io/names.h"

namespace rvkec::tool {
namespace {

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int runProtect(std::span<const std::string> args)
{
    const auto a = parseProtect(args);
    if (!a) {
        printHelp(commandHelp("protect"));
        return kExitOk;
    }
    const Params p = resolved(*a, "protect");
    if (a->set) return protectSet(*a, p);
    if (isFolder(a->input))
        throw UsageError("protect: " + printableName(a->input) + " is a folder; protect -o SET.rvk " +
                         printableName(a->input) + " protects it as a set");
    std::unique_ptr<Input> in = openInput(a->input, Opening::NoFifo);
    if (!in->seekable()) throw ToolError(in->name() + ": not a regular file (protect needs it again for repair)");
    refuseToReplace(a->output, a->force, *in, " (it may be the only good copy of the recovery data)");
    std::unique_ptr<Output> out = createOutput(a->output, *in, placing(a->followSymlinks));
    refuseToReplace(*out, a->force, " (it may be the only good copy of the recovery data)");
    const format2::Header h = format2::protect(*in, *out, p, format2::Form::Detached,
                                               engineOptions(a->threads, "rvkec: protecting " + in->name(), a->sectorLog));
    // Recovery data for bytes FILE never held all at once would repair it
    // into something that never was.
    if (in->changedSinceOpened())
        throw ToolError(in->name() + ": changed while it was read; no recovery data written");
    out->commit();
    const uint64_t written = format2::Layout(h).recoveryBytes();
    emitReport(a->json, a->quiet, stdout, format2::formatSummary(out->name(), h, written),
               [&] { return jsonSummary("protect", a->output, h, written); });
    return kExitOk;
}

} // namespace rvkec::tool
