// SPDX-License-Identifier: MIT
// rvkec encode: a container, IN followed by its recovery data (format 2, or
// format 1 on request), and the summary of what it survives.
#include <cstdio>

#include "cli/cli.h"
#include "codec/code.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "format1/report.h"
#include "format2/report.h"
#include "io/files.h"
#include "io/progress.h"
#include "commands/json_report.h"

namespace rvkec::tool {
namespace {

// Format 2's layout follows from the length: a stream is spooled first. An
// output that cannot be rewritten in place (a pipe on stdout) is built in an
// unnamed temporary file and copied out when complete, since the parity is
// written out of order.
int encodeFormat2(const EncodeArgs& a)
{
    const Params p = resolved(a, "encode");
    std::unique_ptr<Input> in = openInput(a.input);
    refuseToReplace(a.output, a.force, *in);
    // The output exists (unnamed until it is complete) from the start, as
    // format 1's does.
    std::unique_ptr<Output> out = createOutput(a.output, *in, placing(a.followSymlinks));
    refuseToReplace(*out, a.force);
    if (!in->seekable()) in = spool(*in, {});
    const format2::Options o = engineOptions(a.threads, "rvkec: encoding " + in->name(), a.sectorLog);
    format2::Header h;
    if (out->seekable()) {
        h = format2::protect(*in, *out, p, format2::Form::Container, o);
    } else {
        ScratchOutput scratch;
        h = format2::protect(*in, scratch, p, format2::Form::Container, o);
        scratch.copyTo(*out);
    }
    out->commit();
    const uint64_t written = format2::Layout(h).containerRecoveryOffset() + format2::Layout(h).recoveryBytes();
    emitReport(a.json, a.quiet, out->sharesStdout() ? stderr : stdout, format2::formatSummary(out->name(), h, written),
               [&] { return jsonSummary("encode", documentName(a.output, out->name()), h, written); });
    return kExitOk;
}

} // namespace

int runEncode(std::span<const std::string> args)
{
    const auto a = parseEncode(args);
    if (!a) {
        printHelp(commandHelp("encode"));
        return kExitOk;
    }
    if (a->format == 2) return encodeFormat2(*a);
    Params params = a->params;
    {
        const Field field(params.fieldPoly);
        params.firstRoot = a->root.resolve(field);
    }
    if (const std::string why = checkParams(params); !why.empty()) throw UsageError("encode: " + why);
    Code code(params);
    auto in = openInput(a->input);
    refuseToReplace(a->output, a->force, *in);
    auto out = createOutput(a->output, *in, placing(a->followSymlinks));
    refuseToReplace(*out, a->force);
    Progress progress(stderrIsTerminal(), "rvkec: encoding " + in->name(), sizeOf(*in));
    EngineOptions options;
    options.threads = a->threads;
    options.progress = &progress;
    const Header h = encodeContainer(*in, *out, code, options);
    progress.finish();
    out->commit();
    emitReport(a->json, a->quiet, out->sharesStdout() ? stderr : stdout, formatSummary(out->name(), h),
               [&] { return jsonSummary("encode", documentName(a->output, out->name()), h); });
    return kExitOk;
}

} // namespace rvkec::tool
