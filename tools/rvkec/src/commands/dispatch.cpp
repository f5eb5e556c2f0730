// SPDX-License-Identifier: MIT
// The program as a whole: the command named first runs; --help, help and
// --version; every error reported as one line on stderr with its status.
#include <cstdio>

#include "cli/cli.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "common/errors.h"
#include "rvkec.h"

namespace rvkec::tool {
namespace {

constexpr const char* kToolVersion = "1.0";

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
        std::fflush(stdout);
        std::fprintf(stderr, "rvkec: %s\n", e.what());
        return e.exitCode();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "rvkec: out of memory\n");
        return kExitError;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rvkec: %s\n", e.what());
        return kExitError;
    }
}

} // namespace rvkec::tool
