// SPDX-License-Identifier: MIT
// The program as a whole: the command named first runs; --help, help and
// --version; every error reported as one line on stderr with its status.
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "io/names.h"
#include "commands/json_report.h"
#include "rvkec.h"

namespace rvkec::tool {
namespace {

constexpr const char* kToolVersion = "1.0";

// An error: one line on stderr and, when --json was asked for, a document
// with the message on stdout, so that a script reading it always gets one.
int failed(std::span<const std::string> args, const std::string& message, int status)
{
    std::fflush(stdout);
    // Names in messages are quoted where they are put in; no control byte
    // reaches the terminal even from a name that was not. The document's
    // writer escapes every byte itself.
    std::fprintf(stderr, "rvkec: %s\n", withoutControls(message).c_str());
    if (!args.empty() && wantsJson(args[0], args.subspan(1))) print(stdout, jsonError(args[0], status, message));
    return status;
}

} // namespace

int runMain(std::span<const std::string> args)
{
    try {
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
        return failed(args, e.what(), e.exitCode());
    } catch (const std::bad_alloc&) {
        return failed(args, "out of memory", kExitError);
    } catch (const std::exception& e) {
        return failed(args, e.what(), kExitError);
    }
}

} // namespace rvkec::tool
