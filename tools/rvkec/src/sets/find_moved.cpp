// SPDX-License-Identifier: MIT
#include "sets/find_moved.h"

namespace rvkec::tool::sets {

std::vector<std::optional<MovedCandidate>> findMoved(std::span<const Entry> wanted,
                                                     std::span<const uint64_t> /*sectorChecksums*/,
                                                     size_t /*sectorSize*/, const MovedSearch& /*search*/)
{
    // Not searched yet: no entry is found elsewhere.
    return std::vector<std::optional<MovedCandidate>>(wanted.size());
}

} // namespace rvkec::tool::sets
