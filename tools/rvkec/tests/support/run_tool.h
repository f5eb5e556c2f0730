// SPDX-License-Identifier: MIT
// Running the built rvkec program from the end-to-end tests: a bash script
// with $RVKEC set to the program, its status, standard output and error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/standin.h"

namespace rvktool {

// A ThreadSanitizer build, where one run of the program on a file of a few
// MiB takes a second or more: there the longest tables of program runs take
// a part of their rows (each test says which; the optimised and the ASan +
// UBSan builds run them all).
// kSanitized: an AddressSanitizer or a ThreadSanitizer build.
#if defined(__has_feature)
#define RVKTOOL_HAS_FEATURE(x) __has_feature(x)
#else
#define RVKTOOL_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || RVKTOOL_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || RVKTOOL_HAS_FEATURE(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = kThreadSanitizer;
#endif
#undef RVKTOOL_HAS_FEATURE

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Single-quoted for bash.
inline std::string q(const std::string& s)
{
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Runs `script` under bash; its exit status is that of the script (use
// `exit ${PIPESTATUS[i]}` to pick a command of a pipeline).
inline ToolRun runScript(const std::string& script)
{
    ScratchDir capture;
    const std::string file = capture.file("script.sh");
    std::ofstream(file) << "RVKEC=" << q(RVKEC_TOOL_BINARY) << "\n" << script << "\n";
    const std::string command =
        "bash " + q(file) + " >" + q(capture.file("out")) + " 2>" + q(capture.file("err")) + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto out = readFile(capture.file("out"));
    const auto err = readFile(capture.file("err"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

// `$RVKEC args...` with each argument quoted.
inline ToolRun runTool(std::initializer_list<std::string> args, const std::string& redirections = "")
{
    std::string script = "\"$RVKEC\"";
    for (const auto& a : args) script += ' ' + q(a);
    return runScript(script + " " + redirections);
}

} // namespace rvktool
