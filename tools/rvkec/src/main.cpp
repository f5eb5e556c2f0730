// SPDX-License-Identifier: MIT
// rvkec: protects files with Reed-Solomon codes and repairs them.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "io/files.h"

int main(int argc, char** argv)
{
    rvkec::tool::installCleanupHandlers();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return rvkec::tool::runMain(args);
}
