// SPDX-License-Identifier: MIT
// The tool's errors: a message for one line on stderr and the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace rvkec::tool {

// Exit statuses. 0: intact (decode and repair: what they leave is intact,
// after repair too). 1: damaged beyond repair (nothing written without
// --force). 2: usage or I/O errors. 3 (verify): damaged, and repair or
// decode restores all of it, the data and the recovery data. 1 and 2 keep
// the meanings they had before 3 was added, so scripts written against
// them go on working.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDamaged = 1;
inline constexpr int kExitError = 2;
inline constexpr int kExitRepairable = 3;

class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message, int exitCode = kExitError)
        : std::runtime_error(message), exitCode_(exitCode)
    {
    }
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// A command line that cannot be run; the message names the command.
class UsageError : public ToolError {
public:
    using ToolError::ToolError;
};

} // namespace rvkec::tool
