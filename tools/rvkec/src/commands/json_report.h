// SPDX-License-Identifier: MIT
// The documents that --json prints: what decode, verify and repair found and
// did (both formats), what encode and protect wrote, and an error. Their
// schema is docs/json-report.md; kJsonSchema is its version, raised when a
// member changes its meaning or goes away (members may be added without).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format1/engine.h"
#include "format2/engine.h"
#include "commands/verdict.h"
#include "sets/examine.h"

namespace rvkec::tool {

inline constexpr int kJsonSchema = 1;

// What a command wrote, beside what it read.
struct Actions {
    bool outputWritten = false;     // decode: OUT; repair: FILE or the container
    std::string output;             // that file's name (empty for verify)
    std::string backup;             // the damaged copy repair kept, empty for none
    bool recoveryRewritten = false; // repair: the recovery data written anew
    uint64_t otherLinks = 0;        // repair: other hard links of the file replaced, which keep the old bytes
};

// `name`: the container or recovery data read; `dataName`: the file beside
// recovery data (empty for a container).
std::string jsonReport(std::string_view command, int status, const std::string& name, const std::string& dataName,
                       const format2::DecodeReport& r, const Actions& done);
std::string jsonReport(std::string_view command, int status, const std::string& name, const DecodeReport& r,
                       const Actions& done);

// encode's and protect's: `name` the file written, `written` its bytes.
std::string jsonSummary(std::string_view command, const std::string& name, const format2::Header& h, uint64_t written);
std::string jsonSummary(std::string_view command, const std::string& name, const Header& h);

// A set's: protect's summary with its entries and what was skipped; verify's
// and repair's report with a "set" member (its verdict, each entry as found
// and what was done with it, the entries dropped from the file table).
std::string jsonSetSummary(const std::string& name, const format2::Header& h, uint64_t written,
                           std::span<const sets::Entry> entries, std::span<const std::string> skipped);
std::string jsonSetReport(std::string_view command, int status, Verdict verdict, const std::string& name,
                          const std::string& base, const sets::Examination& x, const Actions& done);

// A command that stopped on an error (status 2).
std::string jsonError(std::string_view command, int status, std::string_view message);

} // namespace rvkec::tool
