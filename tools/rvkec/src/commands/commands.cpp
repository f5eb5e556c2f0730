// SPDX-License-Identifier: MIT
// encode, decode and verify on files, and the dispatch of the commands.
//
// decode writes to a new file linked into place only when the output is
// intact (or --force). Standard output, a device or a FIFO cannot be
// withdrawn, so without --force the container is first checked in full (a
// stream is spooled to a temporary file for that, up to the container's end)
// and written only when it decodes intact.
#include "commands/commands.h"

#include <cstdio>

#include "cli/cli.h"
#include "codec/code.h"
#include "commands/protect_repair.h"
#include "common/errors.h"
#include "format1/engine.h"
#include "format1/report.h"
#include "io/files.h"
#include "io/names.h"
#include "io/progress.h"
#include "rvkec.h"

namespace rvkec::tool {
namespace {

constexpr const char* kToolVersion = "1.0";

std::optional<uint64_t> sizeOf(const Input& in)
{
    // Callers get no total at all for a stream, since a stream's size() may be a plain 0 (as
    // PrefixedInput's is) that would read as an empty input.
    return in.seekable() ? std::optional<uint64_t>(in.size()) : std::nullopt;
}

void printHelp(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void print(std::FILE* to, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

CodeFactory libraryCodes(DecoderKind kind)
{
    // The decoder is fixed here by value, while the code parameters arrive with each call, so a
    // decoder can be chosen before a container's parameters are known.
    return [kind](const Params& p) -> std::unique_ptr<CodeSource> { return std::make_unique<Code>(p, kind); };
}

} // namespace

int runEncode(std::span<const std::string> args)
{
    const auto a = parseEncode(args);
    if (!a) {
        printHelp(commandHelp("encode"));
        return kExitOk;
    }
    // Format 2 branches off before the root is resolved and the parameters are checked, because
    // what follows applies format 1's checkParams and Code.
    if (a->format == 2) return encodeFormat2(*a);
    Params params = a->params;
    {
        // The root option has a meaning only within a field, so the field is built from the chosen
        // polynomial first and is needed no longer than this block.
        const Field field(params.fieldPoly);
        params.firstRoot = a->root.resolve(field);
    }
    // An empty string means the parameters were accepted. This check and the construction of Code
    // come before createOutput, so a code that is turned down never gets as far as an output.
    if (const std::string why = checkParams(params); !why.empty()) throw UsageError("encode: " + why);
    Code code(params);
    auto in = openInput(a->input);
    OutputOptions placing;
    placing.followSymlinks = a->followSymlinks;
    auto out = createOutput(a->output, *in, placing);
    Progress progress(stderrIsTerminal(), "rvkec: encoding " + in->name(), sizeOf(*in));
    EngineOptions options;
    options.threads = a->threads;
    options.progress = &progress;
    const Header h = encodeContainer(*in, *out, code, options);
    progress.finish();
    // Reached only when encodeContainer returned; an exception from it skips the commit, and the
    // output is destroyed uncommitted.
    out->commit();
    // When the container itself goes to standard output, the summary moves to standard error so
    // that its text does not end up among the container's bytes.
    if (!a->quiet) print(out->sharesStdout() ? stderr : stdout, formatSummary(out->name(), h));
    return kExitOk;
}

namespace {

// Both commands share the opening of the input and the format 2 attempt. The format 1 path then
// splits: verify decodes once with no output, decode makes an output and may run two passes over
// the input.
int decodeOrVerify(std::span<const std::string> args, bool verify)
{
    const auto a = parseDecode(args, verify);
    if (!a) {
        printHelp(commandHelp(verify ? "verify" : "decode"));
        return kExitOk;
    }
    // verify never waits on a FIFO planted at its input's name; decode's
    // input may be one the user means.
    std::unique_ptr<Input> in = openInput(a->input, verify ? Opening::NoFifo : Opening::AnyKind);
    // A format 2 stream comes back seekable and other streams do not, which is why seekable() is
    // tested again below: a stream that still cannot seek goes straight to the format 1 engine.
    if (!in->seekable()) in = streamForDecoding(std::move(in));
    if (in->seekable())
        if (const auto status = decodeFormat2(*a, verify, *in)) return *status;
    // Format 2 has already had its chance here, so a second file named on the command line has
    // nothing to apply to.
    if (!a->file.empty()) throw UsageError("verify: " + in->name() + " is a format-1 container; it takes no FILE");
    const CodeFactory codes = libraryCodes(a->decoder.value_or(DecoderKind::BerlekampMassey));
    Progress progress(stderrIsTerminal(), std::string("rvkec: ") + (verify ? "verifying " : "decoding ") + in->name(),
                      sizeOf(*in));
    EngineOptions options;
    options.threads = a->threads;
    options.progress = &progress;

    if (verify) {
        const DecodeReport r = decodeContainer(*in, nullptr, codes, options);
        progress.finish();
        if (!a->quiet) print(stdout, formatReport(in->name(), r, Written::NotApplicable, false, kDecodeListsAll));
        return r.intact() ? kExitOk : kExitDamaged;
    }

    OutputOptions placing;
    placing.followSymlinks = a->followSymlinks;
    std::unique_ptr<Output> out = createOutput(a->output, *in, placing);
    std::FILE* reportTo = out->sharesStdout() ? stderr : stdout;
    if (!out->discardable() && !a->force) {
        // Check everything before the first byte goes out.
        if (!in->seekable()) in = spoolContainer(*in);
        // A null output makes this a dry run: the same decoding and the same report, with nothing
        // written.
        const DecodeReport check = decodeContainer(*in, nullptr, codes, options);
        if (!check.intact()) {
            progress.finish();
            if (!a->quiet) print(reportTo, formatReport(in->name(), check, Written::Nothing));
            return kExitDamaged;
        }
        // The check consumed the input, so the writing pass must start again at byte 0. A stream
        // can do this only because it was replaced by its spooled copy above.
        in->seek(0);
    }
    const DecodeReport r = decodeContainer(*in, out.get(), codes, options);
    progress.finish();
    // Example: a damaged container and a discardable output. Without --force, write is false, the
    // output is dropped uncommitted and the report says Nothing; with --force it is committed and
    // reported as WithDamage. The exit status is kExitDamaged both times.
    const bool write = r.intact() || a->force;
    if (!out->discardable() && !a->force && !r.intact())
        throw ToolError(in->name() + ": the input changed while it was read");
    if (write) out->commit();
    if (!a->quiet)
        print(reportTo, formatReport(in->name(), r,
                                     r.intact() ? Written::Intact : write ? Written::WithDamage : Written::Nothing,
                                     a->force));
    return r.intact() ? kExitOk : kExitDamaged;
}

} // namespace

int runDecode(std::span<const std::string> args) { return decodeOrVerify(args, false); }
int runVerify(std::span<const std::string> args) { return decodeOrVerify(args, true); }

int runMain(std::span<const std::string> args)
{
    try {
        // Running with no command is an error, so the help goes to standard error with kExitError;
        // help that was asked for goes to standard output with kExitOk.
        if (args.empty()) {
            std::fputs(mainHelp().data(), stderr);
            return kExitError;
        }
        const std::string& command = args[0];
        const auto rest = args.subspan(1);
        if (command == "--help" || command == "-h") {
            printHelp(mainHelp());
            return kExitOk;
        }
        if (command == "help") {
            if (rest.empty()) {
                printHelp(mainHelp());
                return kExitOk;
            }
            const std::string_view text = commandHelp(rest[0]);
            // commandHelp signals a name it does not know by an empty text, not by throwing.
            if (text.empty()) throw UsageError("help: unknown command '" + rest[0] + "'");
            printHelp(text);
            return kExitOk;
        }
        if (command == "--version") {
            const LibraryVersion* v = rvkecGetLibVersion();
            std::printf("rvkec %s (library %s, %s)\n", kToolVersion, v->version, v->name);
            return kExitOk;
        }
        if (command == "encode") return runEncode(rest);
        if (command == "decode") return runDecode(rest);
        if (command == "verify") return runVerify(rest);
        if (command == "protect") return runProtect(rest);
        if (command == "repair") return runRepair(rest);
        if (command == "demo") return runDemo(rest);
        if (command == "bench") return runBench(rest);
        throw UsageError("unknown command '" + command + "' (see rvkec --help)");
    } catch (const ToolError& e) {
        // Pushes out what was already printed, so that it comes before the error line when both
        // streams share a terminal.
        std::fflush(stdout);
        // Names in messages are quoted where they are put in; no control
        // byte reaches the terminal even from a name that was not.
        std::fprintf(stderr, "rvkec: %s\n", withoutControls(e.what()).c_str());
        return e.exitCode();
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must stay ahead of the general one.
        // The message is a fixed string because building one could need memory again.
        std::fprintf(stderr, "rvkec: out of memory\n");
        return kExitError;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rvkec: %s\n", withoutControls(e.what()).c_str());
        return kExitError;
    }
}

} // namespace rvkec::tool
