// SPDX-License-Identifier: MIT
// Format 2's header record (docs/container-format.md): 128 bytes, the
// fields and their CRC-32C in the first 96, the parity of the record's own
// RS(128, 96) code in the rest; seven copies in a container, six in recovery
// data alone.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>

#include "blocks/container.h"
#include "format2/layout.h"

namespace rvkec::tool {
class RowCodec;
}

namespace rvkec::tool::format2 {

// The record of copy `copy` (0..5, or kLeadCopy) with its CRC-32C and RS parity.
std::array<uint8_t, kRecordSize> writeRecord(const Header& h, int copy);

struct RecordRead {
    RecordState state = RecordState::Damaged;
    Header header;
    int copy = 0;
    int corrected = 0;   // bytes the record's code corrected
    std::string problem; // for Unsupported
};
// A record read from 128 bytes (or fewer: damaged), corrected by its code.
RecordRead readRecord(std::span<const uint8_t> bytes);

// The same for many records: the decoder and its work memory are made once
// (the code's records are shared by every reader). One thread at a time.
class RecordReader {
public:
    RecordReader();
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;
    RecordRead read(std::span<const uint8_t> bytes);

private:
    std::unique_ptr<RowCodec> codec_;
};

} // namespace rvkec::tool::format2
