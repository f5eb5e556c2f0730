// SPDX-License-Identifier: MIT
// The commands of rvkec, one file each under commands/ (encode.cpp,
// decode.cpp, ...). Each takes the arguments after the command name and
// returns the exit status; errors are thrown as ToolError.
#pragma once

#include <span>
#include <string>

namespace rvkec::tool {

int runEncode(std::span<const std::string> args);
int runDecode(std::span<const std::string> args);
int runVerify(std::span<const std::string> args);
int runProtect(std::span<const std::string> args);
int runRepair(std::span<const std::string> args);
int runDemo(std::span<const std::string> args);
int runBench(std::span<const std::string> args);

// The whole program: dispatches on argv[1], prints errors as one line.
int runMain(std::span<const std::string> args);

} // namespace rvkec::tool
