// SPDX-License-Identifier: MIT
// rvkec protect -o SET.rvk PATH...: the recovery data of a set of files and
// folders, one code over all of them, with the set's file table inside.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "checksums/crc.h"
#include "commands/common.h"
#include "commands/json_report.h"
#include "commands/protect_set.h"
#include "common/errors.h"
#include "format2/report.h"
#include "io/names.h"
#include "report/lines.h"
#include "sets/base_folder.h"
#include "sets/collect.h"
#include "sets/each_file.h"
#include "sets/file_table.h"
#include "sets/set_input.h"

namespace rvkec::tool {
namespace {

// The folder holding `path`, as given.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The sector size with the least recovery data for the set laid out with
// it (the larger on a tie), as for one file.
int sectorLogFor(std::vector<sets::Entry>& entries, const Params& p, uint64_t fileTableBytes)
{
    int best = format2::kMaxSectorLog;
    uint64_t bestBytes = UINT64_MAX;
    for (int log = format2::kMaxSectorLog; log >= format2::kMinSectorLog; --log) {
        format2::Header h;
        h.params = p;
        h.sectorLog = log;
        h.length = sets::placeEntries(entries, size_t{1} << log);
        h.fileTableBytes = fileTableBytes;
        const uint64_t bytes = format2::Layout(h).recoveryBytes();
        if (bytes < bestBytes) {
            best = log;
            bestBytes = bytes;
        }
    }
    return best;
}

// The CRC-64 of all of `in`, which must still hold `size` bytes; `buf`
// (kept from file to file) holds up to a megabyte of it at a time.
bool checksumOf(Input& in, uint64_t size, uint64_t& crc, std::vector<uint8_t>& buf)
{
    if (in.size() != size) return false;
    Crc64 c;
    if (buf.size() < std::min<uint64_t>(size, size_t{1} << 20))
        buf.resize(static_cast<size_t>(std::min<uint64_t>(size, size_t{1} << 20)));
    for (uint64_t at = 0; at < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - at));
        if (const uint8_t* v = in.view(at, want)) c.update(v, want);
        else if (in.readAt(buf.data(), want, at) == want) c.update(buf.data(), want);
        else return false;
        at += want;
    }
    crc = c.value();
    return true;
}

} // namespace

int protectSet(const EncodeArgs& a, const Params& p)
{
    const std::string why = " (it may be the only good copy of the recovery data)";
    const std::string basePath = a.base.empty() ? folderOf(a.output) : a.base;
    const sets::BaseFolder base(basePath);
    const std::string baseReal = sets::realPathOf(basePath, true);
    const std::string recoveryReal = sets::realPathOf(a.output, false);
    sets::Collected c = sets::collectSet(baseReal, a.inputs, recoveryReal);
    if (c.entries.size() > UINT32_MAX) throw ToolError("a set holds at most 2^32 - 1 entries");

    // Every file opened (under the base, without links) and its checksum
    // taken; a file that is not as it was listed has changed meanwhile. It
    // is closed again (a set may hold more files than may be open at once)
    // and read through its name later, in the state it was in.
    std::vector<std::optional<FileState>> opened(c.entries.size());
    uint64_t fileBytes = 0, fileCount = 0;
    { // what is kept of each file only for the checks that follow
        std::vector<std::string> problems(c.entries.size());
        std::vector<uint8_t> unchanged(c.entries.size(), 0);
        // On all the threads asked for, each holding one file open at a time;
        // what is wrong is then said of the first file it is wrong with.
        const std::vector<std::exception_ptr> failed = sets::eachFile<std::vector<uint8_t>>(
            c.entries.size(), a.threads, [&](size_t i, std::vector<uint8_t>& buf) {
                sets::Entry& e = c.entries[i];
                if (e.type != sets::EntryType::File) return;
                bool missing = false;
                const std::unique_ptr<Input> file = base.openFile(e.path, problems[i], missing);
                if (!file) return;
                opened[i] = file->state();
                unchanged[i] = checksumOf(*file, e.size, e.checksum, buf);
            });
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const sets::Entry& e = c.entries[i];
            if (e.type != sets::EntryType::File) continue;
            if (failed[i]) std::rethrow_exception(failed[i]);
            const std::string shown = printableName(e.path);
            if (!opened[i]) throw ToolError(shown + ": " + problems[i] + "; no recovery data written");
            if (!unchanged[i]) throw ToolError(shown + ": changed while it was read; no recovery data written");
            fileBytes += e.size;
            fileCount += 1;
        }
    }
    const std::vector<uint8_t> sizedTable = sets::writeFileTable(c.entries);
    if (sizedTable.size() > format2::kMaxFileTableBytes) throw ToolError("the set's file table is larger than format 2 holds");
    const int log = a.sectorLog ? a.sectorLog : sectorLogFor(c.entries, p, sizedTable.size());
    const uint64_t length = sets::placeEntries(c.entries, size_t{1} << log);
    const std::vector<uint8_t> table = sets::writeFileTable(c.entries);

    const auto states = std::make_shared<sets::StatesAt>(base);
    std::vector<sets::SetInput::Piece> pieces;
    pieces.reserve(c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const sets::Entry& e = c.entries[i];
        if (e.type != sets::EntryType::File || e.size == 0) continue;
        pieces.push_back({e.offset, e.size, nullptr,
                          [&base, path = e.path] {
                              std::string problem;
                              bool missing = false;
                              return base.openFile(path, problem, missing);
                          },
                          opened[i], [states, path = e.path] { return states->stateOf(path); }});
    }
    sets::SetInput data(printableName(a.output), length, std::move(pieces));

    refuseToReplace(a.output, a.force, data, why);
    std::unique_ptr<Output> out = createOutput(a.output, data, placing(a.followSymlinks));
    refuseToReplace(*out, a.force, why);
    const format2::Header h = format2::protect(data, *out, p, format2::Form::Detached,
                                               engineOptions(a.threads, "rvkec: protecting " + out->name(), log), table);
    // Recovery data for bytes the files never held all at once would repair
    // them into something that never was.
    if (data.changedSinceOpened())
        throw ToolError(out->name() + ": a file of the set changed while it was read; no recovery data written");
    out->commit();
    const uint64_t written = format2::Layout(h).recoveryBytes();
    std::string text = format2::formatSummary(out->name(), h, written);
    const uint64_t folders = c.entries.size() - fileCount;
    text += reportLine("set", countOf(fileCount, "file", "files") + " (" + countOf(fileBytes, "byte", "bytes") + "), " +
                                  countOf(folders, "folder", "folders") + ", under " + printableName(baseReal));
    for (const std::string& note : c.notes) text += reportLine("skipped", note);
    emitReport(a.json, a.quiet, stdout, text, [&] { return jsonSetSummary(a.output, h, written, c.entries, c.notes); });
    return kExitOk;
}

} // namespace rvkec::tool
