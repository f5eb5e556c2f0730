// SPDX-License-Identifier: MIT
// What the commands share: printing a report, the engines' options, the
// inputs as decode and verify read them, the damaged copy that repair keeps.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "format1/engine.h"
#include "format2/engine.h"
#include "io/files.h"

namespace rvkec::tool {

// Writes `text` to `to` and flushes it.
void print(std::FILE* to, const std::string& text);
// A command's report: with --json, the document on standard output and the
// text (unless --quiet) on standard error; else the text (unless --quiet)
// on `textTo`.
void emitReport(bool json, bool quiet, std::FILE* textTo, const std::string& text,
                const std::function<std::string()>& document);
// A command's help, on standard output.
void printHelp(std::string_view text);

bool exists(const std::string& path);
// The one replacement rule of every command that writes a file it is
// named (encode's OUT, protect's FILE.rvk, decode's OUT): an existing
// regular file, or a symbolic link to one, is replaced only with --force;
// else ToolError (exit 2) before anything is read. Standard output, a
// device or a FIFO is written in place, not replaced, and passes. `why`
// is added to the message. The input itself named as the output passes
// too: createOutput refuses that, with or without --force.
void refuseToReplace(const std::string& path, bool force, const Input& in, std::string_view why = {});
// The input's size when it is seekable.
std::optional<uint64_t> sizeOf(const Input& in);
// `path` opened when it exists; null when it does not.
std::unique_ptr<Input> openIfThere(const std::string& path);

// Format 1's codes from the library, with the decoder chosen.
CodeFactory libraryCodes(DecoderKind kind);

// The format-2 code of encode's or protect's options, checked; UsageError
// names `command`.
Params resolved(const EncodeArgs& a, std::string_view command);
format2::Options engineOptions(int threads, const std::string& label, int sectorLog = 0,
                               std::optional<DecoderKind> decoder = std::nullopt);

// Keeps the file about to be replaced under a new name beside it
// (FILE.damaged, FILE.damaged.1, ...); returns that name.
std::string keepBackup(const std::string& given);

// What decode and verify read from a stream: a format-2 container or
// recovery data (its first bytes are the record that says so) copied to a
// temporary file up to its end and no further; anything else as the stream
// it is, its first bytes given again.
std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in);

// decode's and verify's input: opened, and a format-2 stream made seekable.
std::unique_ptr<Input> openForDecoding(const std::string& path);

// An unnamed temporary file under $TMPDIR (or /tmp) that is written as an
// output and then read back as an input: the original restored from a
// container, to be encoded anew. Gone with the process however it ends.
class ScratchFile final : public Output {
public:
    ScratchFile();
    ~ScratchFile() override;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override { writeAt(data, size, end_); }
    bool seekable() const override { return true; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override;
    void skip(uint64_t size) override; // a hole
    void commit() override {}
    bool discardable() const override { return true; }
    // The bytes written so far (at least `size` of them: a hole up to
    // there), as a seekable input; valid while this lives.
    std::unique_ptr<Input> reader(uint64_t size);

private:
    std::string name_ = "temporary file";
    int fd_ = -1;
    uint64_t end_ = 0;
};

} // namespace rvkec::tool
