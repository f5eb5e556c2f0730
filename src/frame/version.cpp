// SPDX-License-Identifier: MIT
// The version query: one of two static records, chosen by whether the
// processor has the feature that the core library names 0x80.
#include "rvkcore.h"
#include "rvkec.h"

namespace {

constexpr LibraryVersion makeVersion(const char* name)
{
    return LibraryVersion{RVKEC_VERSION_MAJOR, RVKEC_VERSION_MINOR, 205, 520, {'p', '8', 0, 0}, name, "7.0 build 205.40", "Jan  5 2011"};
}

constexpr LibraryVersion kVersionPlus = makeVersion("rvkecp8-7.0.dll+");
constexpr LibraryVersion kVersionPlain = makeVersion("rvkecp8-7.0.dll");

} // namespace

extern "C" RVKEC_API const LibraryVersion* RVKEC_CALL rvkecGetLibVersion(void)
{
    return ownGetFeature(0x80ull) != 0 ? &kVersionPlus : &kVersionPlain;
}
