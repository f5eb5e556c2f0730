// SPDX-License-Identifier: MIT
// Writing and reading whole containers, streamed in bounded memory through
// the ordered worker pipeline.
//
// The input is read in jobs of whole blocks; workers encode or decode the
// blocks of a job with their own codecs and scratch, and checksum the
// original bytes of the job; the calling thread writes the jobs in order and
// joins the checksums (CRC-64 values combine), so the output and the report
// are the same for any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/container.h"
#include "io/files.h"
#include "io/progress.h"

namespace rvkec::tool {

struct EngineOptions {
    int threads = 1;
    size_t jobBytes = size_t{1} << 20; // stored bytes per job (at least one block)
    Progress* progress = nullptr;
};

// Writes a container of the whole input. Returns the header written (with
// the length and checksum of what was read). Throws ToolError before the
// first byte for an input longer than maxLength(params), and as soon as a
// stream turns out longer.
Header encodeContainer(Input& in, Output& out, CodeSource& code, const EngineOptions& options);

struct DecodeReport {
    Header header;
    int headerCopies = 4;       // copy slots in a complete container
    int headerCopiesIntact = 0; // of those, how many were intact copies of the header taken
    int headerCopiesOther = 0;  // how many were intact copies of another header
    bool headerVoted = false;   // rebuilt from damaged copies
    uint64_t codewords = 0;
    uint64_t correctedCodewords = 0;
    uint64_t correctedSymbols = 0;
    uint64_t failedCodewords = 0;
    uint64_t failedPaddingRows = 0; // of those, rows of padding only (no data in them)
    // Original bytes in rows that could not be corrected and in blocks of
    // which nothing was read: merged, increasing.
    std::vector<ByteRange> failed;
    // Why rows that did decode are not confirmed either (only ever when the
    // checksum does not match): format 1 has no checksum but the whole
    // output's, so a row that decodes is right only where its block was read
    // from its own place.
    enum class Doubt {
        None,
        Blank,     // only blocks that decoded to one repeated byte (see blankBlocks)
        Displaced, // runs of blocks that needed the same rows repaired, as blocks displaced alike do
        WeakCode,  // those, and every block with a corrected row: the code is too weak to trust a correction
        Shift,     // those, the blocks around where bytes were inserted or deleted, and any that decode as well at either place
        Unlocated, // nothing shows where the damage is: all of the output
    };
    Doubt doubt = Doubt::None;
    bool blankBlocks = false; // and blocks that decoded to one repeated byte, as zeroed or filled ones do
    std::vector<ByteRange> unconfirmed; // the bytes that doubt covers, merged, increasing
    // Every byte of the output that is not known to be right: `failed` and
    // `unconfirmed` together, merged, increasing. With --force it is listed
    // in full.
    std::vector<ByteRange> damaged;
    // Bytes inserted into (> 0) or deleted from (< 0) the blocks, found by
    // the trailing header copies at the end of a file longer or shorter than
    // the container; 0 when none were found.
    int64_t displacement = 0;
    bool resynced = false;      // the blocks after the shift were read from their new place
    uint64_t displacedAt = 0;   // there: the container offset (as written) from which they were
    uint64_t missingBytes = 0;      // the file ends this many bytes early
    // Original bytes from here on lie in blocks of which nothing was read;
    // they are not part of the output (equal to the length when all blocks
    // were at least partly there).
    uint64_t absentFrom = 0;
    uint64_t trailingBytes = 0;     // bytes after the end of the container (files only)
    uint64_t checksum = 0;          // CRC-64 of the bytes produced
    bool checksumMatches() const { return checksum == header.checksum; }
    bool intact() const { return damaged.empty() && checksumMatches(); }
    bool complete() const { return absentFrom == header.length; }
};

using CodeFactory = std::function<std::unique_ptr<CodeSource>(const Params&)>;

// Reads a container from its start and writes the original bytes to out
// (none when out is null). Throws ToolError for what is not a container of a
// supported version (exit 2) and for a header beyond repair (exit 1). The
// header is the one that the most intact copies hold. A stream is read up
// to the container's end only. One whose leading header copies are both
// damaged is spooled to a temporary file (at most kStreamSpoolLimit bytes)
// so that the trailing copies can be read, unless neither leading copy
// resembles a record: then it is not a container.
DecodeReport decodeContainer(Input& in, Output* out, const CodeFactory& factory, const EngineOptions& options);

// A seekable copy of the container at the start of a stream, for checking
// it before anything is written: up to the container's end when a leading
// header copy is intact; the stream's start only when that cannot be a
// container; else up to kStreamSpoolLimit bytes.
std::unique_ptr<Input> spoolContainer(Input& in);

} // namespace rvkec::tool
