// SPDX-License-Identifier: MIT
// rvkec verify: a container checked as decode would, or a file against its
// recovery data as repair would; a report, and nothing written.
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "format1/report.h"
#include "format2/report.h"
#include "io/files.h"
#include "io/names.h"
#include "io/progress.h"
#include "commands/json_report.h"
#include "commands/verdict.h"
#include "commands/set_commands.h"

namespace rvkec::tool {
namespace {

// The file beside recovery data (written by protect) against it.
int verifyDetached(const DecodeArgs& a, Input& in, const format2::Located& where, const std::string& label)
{
    // The name as given, not as printed: a quoted name names no file.
    const std::string file = a.file.empty() ? protectedName(a.input) : a.file;
    // For messages and the report text only; opening the file and the JSON report use the unquoted
    // name.
    const std::string shown = printableName(file);
    if (file.empty())
        throw UsageError("verify: " + in.name() + " holds recovery data and does not end in .rvk; name the "
                         "file it protects too");
    // A null result is not an error here: a missing file goes on to decode as null data with the
    // empty range 0 to 0, and so still gets a verdict and a report.
    std::unique_ptr<Input> data = openIfThere(file);
    if (data && !data->seekable()) throw ToolError(shown + ": not a regular file");
    // The null argument is the output: the decode runs for its report alone. The range spans the
    // whole data file, because the recovery data lies in a separate input.
    const format2::DecodeReport r = format2::decode(data.get(), 0, data ? data->size() : 0, in, where, nullptr,
                                                    engineOptions(a.threads, label, 0, a.decoder));
    const int status = verifyStatus(verdictOf(r));
    emitReport(a.json, a.quiet, stdout, format2::formatReport(in.name(), shown, r, Written::NotApplicable, false, kRepairListsAll),
               [&] { return jsonReport("verify", status, documentName(a.input, in.name()), file, r, {}); });
    return status;
}

// Picks the check by what the header says. A set goes first, since it alone accepts several paths
// and a base folder; the argument checks after it apply to recovery data of a single file.
// Detached data is then checked against the file beside it, and what remains is a container, which
// takes no FILE.
int verifyFormat2(const DecodeArgs& a, Input& in, const format2::Located& where)
{
    if (where.header.kind == format2::Kind::Set) return verifySet(a, in, where);
    if (a.roots.size() > 1 || !a.base.empty())
        throw UsageError("verify: " + in.name() + " protects one file; it takes one FILE and no --base");
    const std::string label = "rvkec: verifying " + in.name();
    if (where.header.form == format2::Form::Detached) return verifyDetached(a, in, where, label);
    if (!a.file.empty()) throw UsageError("verify: " + in.name() + " is a container; it takes no FILE");
    const format2::Options o = engineOptions(a.threads, label, 0, a.decoder);
    // The container serves as both inputs: its original is the range from start to end within the
    // same file that holds the recovery data.
    const format2::DecodeReport r = format2::decode(&in, format2::containerOriginal(where).start, format2::containerOriginal(where).end, in, where, nullptr, o);
    const int status = verifyStatus(verdictOf(r));
    emitReport(a.json, a.quiet, stdout, format2::formatReport(in.name(), "", r, Written::NotApplicable, false, kDecodeListsAll),
               [&] { return jsonReport("verify", status, documentName(a.input, in.name()), "", r, {}); });
    return status;
}

} // namespace

// Parses the arguments, opens the input and tries format 2 before falling back to format 1. The
// exit status follows from the verdict; usage and I/O errors leave as exceptions instead.
int runVerify(std::span<const std::string> args)
{
    // An empty result means that help was asked for, which counts as success.
    const auto a = parseDecode(args, true);
    if (!a) {
        printHelp(commandHelp("verify"));
        return kExitOk;
    }
    // verify never waits on a FIFO planted at its input's name.
    std::unique_ptr<Input> in = openForDecoding(a->input, Opening::NoFifo);
    // Detection is tried only on seekable input, so a pipe goes straight to the format-1 decoder
    // below.
    if (in->seekable())
        if (const auto where = format2::detect(*in)) return verifyFormat2(*a, *in, *where);
    if (!a->file.empty() || !a->base.empty())
        throw UsageError("verify: " + in->name() + " is a format-1 container; it takes no FILE");
    Progress progress(stderrIsTerminal(), "rvkec: verifying " + in->name(), sizeOf(*in));
    EngineOptions options;
    options.threads = a->threads;
    // The options keep a pointer, so progress has to outlive the decode.
    options.progress = &progress;
    // As with format 2, a null output makes this a check only. Berlekamp-Massey is used unless the
    // command line chose a decoder.
    const DecodeReport r =
        decodeContainer(*in, nullptr, libraryCodes(a->decoder.value_or(DecoderKind::BerlekampMassey)), options);
    progress.finish();
    const int status = verifyStatus(verdictOf(r));
    emitReport(a->json, a->quiet, stdout, formatReport(in->name(), r, Written::NotApplicable, false, kDecodeListsAll),
               [&] { return jsonReport("verify", status, documentName(a->input, in->name()), r, {}); });
    return status;
}

} // namespace rvkec::tool
