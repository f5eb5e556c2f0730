// SPDX-License-Identifier: MIT
// A format-1 container's header copies as a decode reads them: the header
// taken from the copies at the start (and at the end of a file, or of a
// stream spooled to reach them), and the trailing copies read again once
// the blocks are through, with how the file ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "blocks/container.h"
#include "format1/engine.h"
#include "io/files.h"

namespace rvkec::tool::format1 {

// The record slot at `offset` of an area read from the file: up to a
// record's bytes, fewer (or none) where the area ends early.
std::span<const uint8_t> slot(std::span<const uint8_t> area, size_t offset);

// The container as opened: where its bytes are read from (the input, or a
// spooled copy of a stream), its leading copies as read, and the header that
// the copies hold. A seekable source is left at the first block.
struct OpenedContainer {
    Input* src = nullptr;
    std::unique_ptr<Input> spooled;
    std::array<uint8_t, kLeadingBytes> lead{};
    size_t leadGot = 0; // bytes of the leading copies read
    Header header;
    bool voted = false; // rebuilt from damaged copies
    std::span<const uint8_t> leadArea() const { return {lead.data(), leadGot}; }
};

// The header that most intact copies hold. A file offers all four copies at
// once; a stream only the leading ones, taken when one of them is intact.
// Otherwise a stream is spooled (up to a bound) to reach its trailing
// copies, unless its start cannot be a container at all. Throws ToolError
// for what is not a container of a supported version (exit 2) and for a
// header beyond repair (exit 1).
OpenedContainer openContainer(Input& in);

// The trailing copies (at the file's end when bytes were inserted or
// deleted), read once the blocks are: how many of all four copies are
// intact copies of the header and of another, and for a container in its
// place, the bytes missing at its end or following it. A stream is read to
// the container's end and no further: bytesRead were read from it so far,
// and `ended` says it ended before.
void readContainerEnd(Input& src, std::span<const uint8_t> leadArea, const Geometry& g, uint64_t bytesRead,
                      bool ended, DecodeReport& rep);

} // namespace rvkec::tool::format1
