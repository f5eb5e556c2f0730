// SPDX-License-Identifier: MIT
// Test double of the core library's allocator (linked into test programs
// only; never part of the shipped library). State is per thread.
#pragma once

namespace rvkcore::testing {
// Forget all counts and stop failing.
void reset();
// From now on, the k-th rvkMalloc request of this thread (1-based) returns
// null; 0 makes none fail. Restarts the request count.
void failRequest(int k);
// rvkMalloc requests of this thread since the last reset or failRequest.
int requests();
// Blocks obtained and not given back, and blocks given back, on this thread.
long liveBlocks();
long frees();
} // namespace rvkcore::testing
