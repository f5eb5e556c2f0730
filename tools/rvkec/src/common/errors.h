// SPDX-License-Identifier: MIT
// The tool's errors: a message for one line on stderr and the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace rvkec::tool {

// Exit statuses: 0 the output is intact, 1 damage could not be repaired,
// 2 usage or I/O errors.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDamaged = 1;
inline constexpr int kExitError = 2;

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
