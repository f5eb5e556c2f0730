// SPDX-License-Identifier: MIT
// rvkec decode: a container repaired and its original written out.
//
// decode writes to a new file linked into place only when the output is
// intact (or --force). Standard output, a device or a FIFO cannot be
// withdrawn: format 2 builds the output in a temporary file first and copies
// it out only once it is to be written; format 1 checks the whole container
// first (a stream is spooled to a temporary file for that, up to the
// container's end) and writes only when it decodes intact.
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "format1/report.h"
#include "format2/report.h"
#include "io/files.h"
#include "io/progress.h"
#include "commands/json_report.h"
#include "commands/verdict.h"

namespace rvkec::tool {
namespace {

int decodeFormat2(const DecodeArgs& a, Input& in, const format2::Located& where)
{
    if (where.header.form == format2::Form::Detached)
        throw ToolError(in.name() + ": holds the recovery data of a file beside it (written by protect); use "
                        "rvkec repair " + in.name());
    const format2::Options o = engineOptions(a.threads, "rvkec: decoding " + in.name(), 0, a.decoder);
    std::unique_ptr<Output> out = createOutput(a.output, in, placing(a.followSymlinks));
    refuseToReplace(*out, a.force);
    std::FILE* reportTo = out->sharesStdout() ? stderr : stdout;
    std::optional<ScratchOutput> scratch;
    if (!out->discardable()) scratch.emplace();
    const format2::DecodeReport r =
        format2::decode(&in, format2::containerOriginal(where).start, format2::containerOriginal(where).end, in, where, scratch ? &*scratch : out.get(), o);
    const bool write = r.accepted() || a.force;
    if (write) {
        if (scratch) scratch->copyTo(*out);
        out->commit();
    }
    const int status = writeStatus(verdictOf(r));
    emitReport(a.json, a.quiet, reportTo,
               format2::formatReport(in.name(), "", r,
                                     r.accepted() ? Written::Intact : write ? Written::WithDamage : Written::Nothing, a.force),
               [&] {
                   return jsonReport("decode", status, documentName(a.input, in.name()), "", r,
                                     {write, documentName(a.output, out->name()), "", false});
               });
    return status;
}

int decodeFormat1(const DecodeArgs& a, std::unique_ptr<Input> in)
{
    const CodeFactory codes = libraryCodes(a.decoder.value_or(DecoderKind::BerlekampMassey));
    Progress progress(stderrIsTerminal(), "rvkec: decoding " + in->name(), sizeOf(*in));
    EngineOptions options;
    options.threads = a.threads;
    options.progress = &progress;
    std::unique_ptr<Output> out = createOutput(a.output, *in, placing(a.followSymlinks));
    refuseToReplace(*out, a.force);
    std::FILE* reportTo = out->sharesStdout() ? stderr : stdout;
    if (!out->discardable() && !a.force) {
        // Check everything before the first byte goes out.
        if (!in->seekable()) in = spoolContainer(*in);
        const DecodeReport check = decodeContainer(*in, nullptr, codes, options);
        if (!check.intact()) {
            progress.finish();
            emitReport(a.json, a.quiet, reportTo, formatReport(in->name(), check, Written::Nothing),
                       [&] { return jsonReport("decode", kExitDamaged, documentName(a.input, in->name()), check, {}); });
            return kExitDamaged;
        }
        in->seek(0);
    }
    const DecodeReport r = decodeContainer(*in, out.get(), codes, options);
    progress.finish();
    const bool write = r.intact() || a.force;
    if (!out->discardable() && !a.force && !r.intact())
        throw ToolError(in->name() + ": the input changed while it was read");
    if (write) out->commit();
    const int status = writeStatus(verdictOf(r));
    emitReport(a.json, a.quiet, reportTo,
               formatReport(in->name(), r, r.intact() ? Written::Intact : write ? Written::WithDamage : Written::Nothing,
                            a.force),
               [&] {
                   return jsonReport("decode", status, documentName(a.input, in->name()), r,
                                     {write, documentName(a.output, out->name()), "", false});
               });
    return status;
}

} // namespace

int runDecode(std::span<const std::string> args)
{
    const auto a = parseDecode(args, false);
    if (!a) {
        printHelp(commandHelp("decode"));
        return kExitOk;
    }
    std::unique_ptr<Input> in = openInput(a->input);
    refuseToReplace(a->output, a->force, *in);
    if (!in->seekable()) in = streamForDecoding(std::move(in));
    if (in->seekable())
        if (const auto where = format2::detect(*in)) return decodeFormat2(*a, *in, *where);
    return decodeFormat1(*a, std::move(in));
}

} // namespace rvkec::tool
