// SPDX-License-Identifier: MIT
// What the commands share: printing a report, the engines' options, the
// inputs as decode and verify read them.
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
// A name for a JSON document: the name as given (its writer escapes any
// bytes), or as shown for standard input or output ("-").
inline std::string documentName(const std::string& given, const std::string& shown)
{
    return given == "-" ? shown : given;
}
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
//
// Checked twice: by name before anything is read (a regular file at the
// name), and by the output once made (refuseToReplace(out, ...)), which
// has followed a link only by the link rule and knows the process's own
// standard streams, written in place.
void refuseToReplace(const std::string& path, bool force, const Input& in, std::string_view why = {});
void refuseToReplace(const Output& out, bool force, std::string_view why = {});
// How an output is placed: --follow-symlinks.
OutputOptions placing(bool followSymlinks);
// The input's size when it is seekable.
std::optional<uint64_t> sizeOf(const Input& in);
// `path` opened when it exists (never waiting on a FIFO there); null when
// it does not.
std::unique_ptr<Input> openIfThere(const std::string& path);

// Format 1's codes from the library, with the decoder chosen.
CodeFactory libraryCodes(DecoderKind kind);

// RS(255,223) over the default field, first root the field's generator.
Params defaultParams();

// The format-2 code of encode's or protect's options, checked; UsageError
// names `command`.
Params resolved(const EncodeArgs& a, std::string_view command);
format2::Options engineOptions(int threads, const std::string& label, int sectorLog = 0,
                               std::optional<DecoderKind> decoder = std::nullopt);

// What decode and verify read from a stream: a format-2 container or
// recovery data (its first bytes are the record that says so) copied to a
// temporary file up to its end and no further; anything else as the stream
// it is, its first bytes given again.
std::unique_ptr<Input> streamForDecoding(std::unique_ptr<Input> in);

// decode's and verify's input: opened (`how`: verify never waits on a FIFO
// planted at its input's name; decode's input may be one the user means),
// and a format-2 stream made seekable.
std::unique_ptr<Input> openForDecoding(const std::string& path, Opening how);

} // namespace rvkec::tool
