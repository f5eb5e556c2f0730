// SPDX-License-Identifier: MIT
// Command-line parsing: options of the GNU form (--name value, --name=value,
// -x value, -xvalue, "--" ends the options, "-" is an operand), the value
// syntaxes of the tool, and each command's options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blocks/container.h"
#include "codec/code.h"

namespace rvkec::tool {

struct OptionDef {
    std::string_view name; // long name without the dashes
    char shortName;        // 0 for none
    bool takesValue;
};

struct ParsedArgs {
    std::vector<std::pair<std::string, std::string>> options; // in the order given
    std::vector<std::string> operands;
    bool help = false;
    // The last value given for an option, if any.
    const std::string* get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name) != nullptr; }
};

// Throws UsageError naming `command` for an unknown option or a missing value.
ParsedArgs parseArgs(std::string_view command, std::span<const std::string> args, std::span<const OptionDef> defs);

// Value syntaxes; each throws UsageError with a message naming the option.
std::pair<int, int> parseCode(std::string_view option, std::string_view text);   // "255,223"
uint32_t parseDepth(std::string_view option, std::string_view text);             // 1 .. kMaxDepth
uint16_t parseFieldPoly(std::string_view option, std::string_view text);         // "0x11D", "285", "x^8+x^4+x^3+x^2+1"
int parseThreads(std::string_view option, std::string_view text);                // 1 .. 1024
DecoderKind parseDecoder(std::string_view option, std::string_view text);        // "bm" or "ee"
// "14%" or "14": the code RS(255,K) with the largest K whose parity is at
// least that share of the data, (255-K)/K >= 14/100.
std::pair<int, int> parseRedundancy(std::string_view option, std::string_view text);
int parseSectorSize(std::string_view option, std::string_view text);             // 64 .. 4096, a power of two: its log
uint64_t parseUnsigned(std::string_view option, std::string_view text, uint64_t min, uint64_t max);

// The first root: a field element ("2", "0x1D") or a power of the primitive
// element ("a^3", "alpha^0"), which needs the field to resolve.
struct RootChoice {
    enum class Kind { Alpha, Element, Power } kind = Kind::Alpha;
    int value = 1;
    uint8_t resolve(const Field& field) const;
};
RootChoice parseRoot(std::string_view option, std::string_view text);

int defaultThreads();

struct EncodeArgs {
    Params params;
    RootChoice root;
    int threads = 1;
    int format = 2;
    int sectorLog = 0; // 0: the default
    bool quiet = false;
    bool force = false; // replace an existing OUT (FILE.rvk)
    bool json = false;  // the report as a JSON document on stdout
    bool followSymlinks = false; // write through another user's link at OUT
    std::string input, output;
    // protect -o SET.rvk PATH...: a set of the paths (inputs), under the
    // base folder (empty: the folder holding the output).
    bool set = false;
    std::vector<std::string> inputs;
    std::string base;
};
struct RepairArgs {
    bool force = false;
    bool quiet = false;
    bool backup = true;
    bool json = false;
    bool followSymlinks = false; // replace through another user's link at FILE
    int threads = 1;
    std::optional<DecoderKind> decoder; // none given: each format's default
    // recovery: recovery data written by protect, or a container. file: the
    // file beside recovery data, given or its name without ".rvk" (empty
    // when it has no such ending).
    std::string recovery, file;
    bool fileGiven = false;
    // A set's: the operands after the recovery file (where files not at
    // their names are searched for), and --base.
    std::vector<std::string> roots;
    std::string base;
};
struct DecodeArgs {
    bool force = false;
    bool quiet = false;
    bool json = false;
    bool followSymlinks = false; // write through another user's link at OUT
    int threads = 1;
    std::optional<DecoderKind> decoder; // none given: each format's default
    std::string input, output; // output empty for verify
    std::string file;          // verify: the file beside recovery data, if given
    // verify of a set: the operands after the recovery file, and --base.
    std::vector<std::string> roots;
    std::string base;
};
struct DemoArgs {
    uint64_t seed = 2024;
};
struct BenchArgs {
    uint64_t megabytes = 32;
    int threads = 1;
};

// Each returns nullopt when --help was asked for (the caller prints the help).
std::optional<EncodeArgs> parseEncode(std::span<const std::string> args);
// output: FILE.rvk for one PATH; a set with -o.
std::optional<EncodeArgs> parseProtect(std::span<const std::string> args);
std::optional<RepairArgs> parseRepair(std::span<const std::string> args);
// The file that recovery data named `recovery` protects: the name without
// its ".rvk"; empty when it has no such ending.
std::string protectedName(const std::string& recovery);
std::optional<DecodeArgs> parseDecode(std::span<const std::string> args, bool verify);
std::optional<DemoArgs> parseDemo(std::span<const std::string> args);
std::optional<BenchArgs> parseBench(std::span<const std::string> args);

// Whether the command line of `command` asks for --json (before any "--"):
// an error is then reported as a JSON document too.
bool wantsJson(std::string_view command, std::span<const std::string> args);

// Help texts.
std::string_view mainHelp();
std::string_view commandHelp(std::string_view command); // empty for an unknown command

} // namespace rvkec::tool
