// SPDX-License-Identifier: MIT
// Option parsing, value syntaxes and help texts of the rvkec commands.
#include "cli/cli.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <thread>

#include "common/errors.h"

namespace rvkec::tool {
namespace {

// Caps both what --threads accepts and what defaultThreads returns, so the default is a value the
// user could also have typed.
constexpr int kMaxThreads = 1024;

// The text goes between the quotes unchanged, so a message shows the argument as it was typed.
std::string quoted(std::string_view s)
{
    std::string q(1, '\'');
    q.append(s);
    q += '\'';
    return q;
}

// Callers hand in the argument as typed rather than its trimmed copy, so the message quotes what
// the user wrote. Since it does not return, code after a failed check may dereference its
// optional, and parseDecoder can end with this call instead of a return.
[[noreturn]] void bad(std::string_view option, std::string_view text, std::string_view expected)
{
    throw UsageError(std::string(option) + ": expected " + std::string(expected) + ", got " + quoted(text));
}

// A whole unsigned number in decimal or, with 0x, hexadecimal.
std::optional<uint64_t> number(std::string_view text)
{
    // The prefix counts only when something follows it: "0x1D" is read as hexadecimal 29, while
    // "0x" alone stays decimal and fails below because the conversion stops at the x.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Only an argument that was empty from the start ends here, as removing the prefix leaves at
    // least one character.
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    // For an unsigned type from_chars takes no sign, blank or base prefix, so "-1" and "+1" are
    // refused, and a value beyond 64 bits comes back as an error code instead of wrapping.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The end must be the end of the text: "12abc" converts to 12 but stops at the a, and is
    // refused rather than read as 12.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Drops white space inside the text as well as at its ends, so "255, 223" becomes "255,223" and
// "x^8 + x^4" becomes "x^8+x^4". The cast matters because std::isspace is undefined for a negative
// char.
std::string trimmed(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// A row gives the long name without its dashes, the short letter (0 for none) and whether a value
// follows. parseArgs refuses what is not in the table it is given, so an option is added both here
// and in the code that reads it. --help has no row because parseArgs handles it before the
// look-up.
const OptionDef kEncodeOptions[] = {
    {"code", 'c', true},      {"redundancy", 'r', true}, {"depth", 'd', true}, {"field", 0, true},
    {"first-root", 0, true},  {"format", 0, true},       {"sector-size", 0, true}, {"threads", 'j', true},
    {"quiet", 'q', false},    {"force", 'f', false},     {"json", 0, false},
    {"follow-symlinks", 0, false},
};
// Shares the code options with encode but has no "depth" or "format", so these fail as unknown
// options; "output" and "base" serve the set form.
const OptionDef kProtectOptions[] = {
    {"code", 'c', true},     {"redundancy", 'r', true},  {"field", 0, true}, {"first-root", 0, true},
    {"sector-size", 0, true}, {"threads", 'j', true},    {"quiet", 'q', false}, {"force", 'f', false},
    {"json", 0, false},       {"follow-symlinks", 0, false}, {"output", 'o', true}, {"base", 0, true},
};
// "no-backup" is stored in the negative: parseRepair turns its absence into backup = true.
const OptionDef kRepairOptions[] = {
    {"force", 'f', false}, {"quiet", 'q', false}, {"no-backup", 0, false}, {"threads", 'j', true}, {"decoder", 0, true},
    {"json", 0, false},    {"follow-symlinks", 0, false}, {"base", 0, true},
};
// parseDecode reads this table and the one for verify with the same code. "base" is left out
// because decode has no set form.
const OptionDef kDecodeOptions[] = {
    {"force", 'f', false}, {"quiet", 'q', false}, {"threads", 'j', true}, {"decoder", 0, true}, {"json", 0, false},
    {"follow-symlinks", 0, false},
};
// Without "force" and "follow-symlinks" here, the look-ups of these names in parseDecode come out
// false for verify, which writes nothing.
const OptionDef kVerifyOptions[] = {
    {"quiet", 'q', false}, {"threads", 'j', true}, {"decoder", 0, true}, {"json", 0, false}, {"base", 0, true},
};
const OptionDef kDemoOptions[] = {{"seed", 0, true}};
const OptionDef kBenchOptions[] = {{"size", 's', true}, {"threads", 'j', true}};

// From `least` to `most` operands.
void expectOperands(std::string_view command, const ParsedArgs& a, size_t least, size_t most, std::string_view names)
{
    // Both bounds are inclusive; SIZE_MAX as the upper one means no limit. The parsers call this
    // before they index the operands, which is what makes operands[0] and operands[1] valid there.
    if (a.operands.size() < least || a.operands.size() > most)
        throw UsageError(std::string(command) + ": expected " + std::string(names) + " (see rvkec " +
                         std::string(command) + " --help)");
}

// The exact count is the range from count to count; 0 refuses operands altogether, as demo and
// bench need.
void expectOperands(std::string_view command, const ParsedArgs& a, size_t count, std::string_view names)
{
    expectOperands(command, a, count, count, names);
}

} // namespace

// Null means the option was not given, while a flag yields a pointer to an empty string. The scan
// runs to the end, so the last of several occurrences wins: "-j 2 -j 8" gives "8". The pointer
// refers into `options` and holds only as long as this object lives and that list is unchanged.
const std::string* ParsedArgs::get(std::string_view name) const
{
    const std::string* v = nullptr;
    for (const auto& [k, value] : options)
        if (k == name) v = &value;
    return v;
}

// Splits the arguments in one pass into operands and (long name, value text) pairs, without
// judging the values; the parse functions below do that. A request for help does not end the pass,
// so an unknown option beside --help is still a usage error. The result keeps the order of the
// command line, which get() relies on for repeated options.
ParsedArgs parseArgs(std::string_view command, std::span<const std::string> args, std::span<const OptionDef> defs)
{
    ParsedArgs out;
    const std::string see = " (see rvkec " + std::string(command) + " --help)";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // What follows "--" is taken as operands even when it begins with a dash, which is how a
        // file named "-x" can be given.
        if (a == "--") {
            // The + 1 skips the "--" itself; when it is the last argument the range is empty.
            out.operands.insert(out.operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // Tested before the table, so it works for each command without a row. A "--help" that
        // stands where an option expects its value is not seen here, because that step has already
        // consumed it.
        if (a == "--help" || a == "-h") {
            out.help = true;
            continue;
        }
        // A lone "-" is an operand, standing for standard input or output, and so is an empty
        // argument. Past this test there are at least two characters, so a[1] below exists.
        if (a.size() < 2 || a[0] != '-') {
            out.operands.push_back(a);
            continue;
        }
        const OptionDef* def = nullptr;
        std::string value;
        bool inlineValue = false;
        if (a[1] == '-') {
            // The first '=' separates name from value. For "--code=255,223" it is at 6, and the
            // name is the 6 - 2 = 4 characters from position 2, "code"; without one the name runs
            // to the end.
            const size_t eq = a.find('=');
            const std::string_view name = std::string_view(a).substr(2, eq == std::string::npos ? a.npos : eq - 2);
            for (const auto& s : defs)
                if (s.name == name) def = &s;
            // Cutting at the '=' keeps the value out of the message; with no '=' the whole
            // argument is quoted.
            if (!def) throw UsageError(std::string(command) + ": unknown option " + quoted(a.substr(0, eq)) + see);
            if (eq != std::string::npos) {
                // A flag with a value, such as --quiet=1, is an error rather than a flag whose
                // value is dropped.
                if (!def->takesValue)
                    throw UsageError(std::string(command) + ": option --" + std::string(name) + " takes no value");
                // Later '=' characters stay in the value. The value may also be empty, as in
                // "--output=", so a separate flag records that it was given; testing value.empty()
                // would wrongly consume the next argument.
                value = a.substr(eq + 1);
                inlineValue = true;
            }
        } else {
            // The test for 0 keeps rows without a short letter out of the comparison.
            for (const auto& s : defs)
                if (s.shortName != 0 && s.shortName == a[1]) def = &s;
            if (!def) throw UsageError(std::string(command) + ": unknown option " + quoted(a.substr(0, 2)) + see);
            // What follows the letter is its value: "-j8" means 8. Flags therefore cannot be
            // bundled, and "-qf" is reported whole as an unknown option.
            if (a.size() > 2) {
                if (!def->takesValue)
                    throw UsageError(std::string(command) + ": unknown option " + quoted(a) + see);
                value = a.substr(2);
                inlineValue = true;
            }
        }
        // The next argument is taken whatever it looks like, even with a leading dash: "-j -4"
        // passes "-4" on, for parseThreads to refuse, and "-o -" passes "-", which parseProtect
        // refuses.
        if (def->takesValue && !inlineValue) {
            if (i + 1 >= args.size())
                throw UsageError(std::string(command) + ": option --" + std::string(def->name) + " needs a value");
            value = args[++i];
        }
        // The long name from the table is the key for both spellings, so "-j 8" and "--threads=8"
        // look the same to get().
        out.options.emplace_back(std::string(def->name), value);
    }
    return out;
}

// The common path of the numeric options: blanks are dropped, decimal and 0x forms are both taken,
// and min and max are themselves allowed. The message states the range, so callers need no check
// of their own for it.
uint64_t parseUnsigned(std::string_view option, std::string_view text, uint64_t min, uint64_t max)
{
    const auto v = number(trimmed(text));
    // A missing number and one out of range get the same message; past this point v holds a value.
    if (!v || *v < min || *v > max)
        bad(option, text, "a number from " + std::to_string(min) + " to " + std::to_string(max));
    return *v;
}

// Reads "N,K" in that order, each part in decimal or hexadecimal, and returns the pair (n, k):
// "255, 223" gives {255, 223}.
std::pair<int, int> parseCode(std::string_view option, std::string_view text)
{
    const std::string t = trimmed(text);
    // Only the first comma splits, so a second one ends up in the K part, where number() refuses
    // it: "255,223,1" fails. An empty side such as "255," fails in the same way.
    const size_t comma = t.find(',');
    const auto n = comma == std::string::npos ? std::nullopt : number(std::string_view(t).substr(0, comma));
    const auto k = comma == std::string::npos ? std::nullopt : number(std::string_view(t).substr(comma + 1));
    if (!n || !k) bad(option, text, "N,K such as 255,223");
    // 255 is the number of non-zero elements in a field of 256, the longest codeword used here. 3
    // is the least that leaves room for one message symbol and two parity symbols.
    if (*n < 3 || *n > 255) bad(option, text, "a codeword length N from 3 to 255");
    if (*k < 1 || *k + 2 > *n) bad(option, text, "a message length K from 1 to N-2");
    return {static_cast<int>(*n), static_cast<int>(*k)};
}

// Turns a share of recovery data into a code of length 255. The arithmetic stays in integers, in
// hundredths of a per cent, so the same text gives the same code on every machine: "14%" becomes
// 1400 and then K = 223.
std::pair<int, int> parseRedundancy(std::string_view option, std::string_view text)
{
    std::string t = trimmed(text);
    // One per cent sign is optional; a second one is left in the text and fails as a non-digit.
    if (!t.empty() && t.back() == '%') t.pop_back();
    // A decimal number with up to two decimals, in hundredths of a per cent.
    uint64_t hundredths = 0;
    // Once the point is seen this counts the digits after it, so it tells apart "14" (-1), "14."
    // (0) and "14.5" (1).
    int decimals = -1; // -1: no point yet
    bool digits = false;
    for (char c : t) {
        // Only the first point is accepted here; a second one falls through to the next test,
        // which refuses it as a non-digit.
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // The size test comes before the multiplication, so the value stays at or below 10000000 *
        // 10 + 9 however many digits are typed, and the scaling after the loop cannot overflow 64
        // bits. A third decimal is refused rather than rounded.
        if (c < '0' || c > '9' || decimals >= 2 || hundredths > 10000000) bad(option, text, "a percentage such as 14%");
        hundredths = hundredths * 10 + static_cast<uint64_t>(c - '0');
        digits = true;
        if (decimals >= 0) ++decimals;
    }
    // Catches texts without a number that pass the loop: an empty one, "%" and ".".
    if (!digits) bad(option, text, "a percentage such as 14%");
    // Brings the value to two decimals: "14" is multiplied by 10 twice to 1400, "12.5" once from
    // 125 to 1250, and "0.79" is already 79.
    for (int d = std::max(decimals, 0); d < 2; ++d) hundredths *= 10;
    // Solving (n - k) * 10000 >= k * hundredths for k gives k <= n * 10000 / (10000 + hundredths),
    // and integer division rounds down to the largest such k. For 14% that is 2550000 / 11400 =
    // 223, whose 32 parity symbols are 14.3% of 223; rounding up to 224 would give 13.8%, less
    // than asked for.
    constexpr uint64_t n = 255;
    // The largest k with (n - k) * 10000 >= k * hundredths.
    const uint64_t k = n * 10000 / (10000 + hundredths);
    // 0% gives k = 255, a code without parity, and is refused. 25400% gives 2550000 / 2550000 = 1
    // and is the last accepted; beyond it the division yields 0.
    if (k > n - 2 || k < 1) bad(option, text, "a percentage from 0.79% (RS(255,253)) to 25400% (RS(255,1))");
    return {static_cast<int>(n), static_cast<int>(k)};
}

// Returns the base-2 logarithm, not the size: 64 gives 6 and 4096 gives 12. Callers store it as
// sectorLog.
int parseSectorSize(std::string_view option, std::string_view text)
{
    const uint64_t v = parseUnsigned(option, text, 64, 4096);
    // v & (v - 1) clears the lowest set bit, which leaves zero just for a power of two: 96 & 95 is
    // 64, so 96 is refused. The range check above has already excluded v = 0, which would pass
    // this test.
    if ((v & (v - 1)) != 0) bad(option, text, "a power of two from 64 to 4096");
    // As v is a power of two, the loop stops where 1 << log equals v exactly.
    int log = 0;
    while ((uint64_t{1} << log) < v) ++log;
    return log;
}

// The text is compared as given, without trimming and with case respected, so "BM" is refused.
DecoderKind parseDecoder(std::string_view option, std::string_view text)
{
    if (text == "bm") return DecoderKind::BerlekampMassey;
    if (text == "ee") return DecoderKind::Euclidean;
    bad(option, text, "bm or ee");
}

// Shares its upper limit with the container format through kMaxDepth, and the range check keeps
// the cast from losing bits.
uint32_t parseDepth(std::string_view option, std::string_view text)
{
    return static_cast<uint32_t>(parseUnsigned(option, text, 1, kMaxDepth));
}

// Zero is refused rather than taken to mean "automatic"; leaving the option out is what selects
// defaultThreads.
int parseThreads(std::string_view option, std::string_view text)
{
    return static_cast<int>(parseUnsigned(option, text, 1, kMaxThreads));
}

// Both notations end in a mask whose bit i is the coefficient of x^i: x^8+x^4+x^3+x^2+1 gives 256
// + 16 + 8 + 4 + 1 = 285, which is 0x11D. Of the polynomial's properties only the degree is
// checked here.
uint16_t parseFieldPoly(std::string_view option, std::string_view text)
{
    const std::string t = trimmed(text);
    uint32_t mask = 0;
    // An x also occurs in the prefix of a hexadecimal number, so a text starting with 0x goes to
    // the numeric branch. A text without any x, such as "285", goes there too.
    if (t.find('x') != std::string::npos && !(t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))) {
        // Terms "x^e", "x" and "1" joined by '+'.
        size_t pos = 0;
        // The bound includes t.size() so that a trailing '+' yields one more, empty term, which is
        // refused. After a proper last term pos is t.size() + 1 and the loop ends.
        while (pos <= t.size()) {
            size_t plus = t.find('+', pos);
            if (plus == std::string::npos) plus = t.size();
            const std::string_view term = std::string_view(t).substr(pos, plus - pos);
            int e = -1;
            if (term == "1") e = 0;
            else if (term == "x") e = 1;
            else if (term.size() > 2 && term.substr(0, 2) == "x^") {
                // "x^0" and "x^1" are other spellings of "1" and "x". An exponent above 8 leaves e
                // at -1 and is reported as a malformed polynomial.
                const auto v = number(term.substr(2));
                if (v && *v <= 8) e = static_cast<int>(*v);
            }
            // The test for e < 0 comes first so that the shift is not made by a negative count. A
            // repeated term is refused because the two would cancel over GF(2), while the |= below
            // would keep one: "x^8+1+1" is an error, and so is "x^8+x^0+1".
            if (e < 0 || (mask >> e) & 1) bad(option, text, "a polynomial such as x^8+x^4+x^3+x^2+1 or 0x11D");
            mask |= 1u << e;
            pos = plus + 1;
        }
    } else {
        // The number is the mask itself. The bound here makes the narrowing cast lossless; a value
        // under it with the wrong degree gets the more specific message below.
        const auto v = number(t);
        if (!v || *v > 0xFFFF) bad(option, text, "a polynomial such as x^8+x^4+x^3+x^2+1 or 0x11D");
        mask = static_cast<uint32_t>(*v);
    }
    // Shifting out the eight low bits leaves 1 only when bit 8 is set and nothing above it is:
    // 0x11D passes, 0x1D leaves 0 (degree too low) and 0x211 leaves 2 (degree too high).
    if ((mask >> 8) != 1)
        throw UsageError(std::string(option) + ": " + quoted(text) +
                         " does not have degree 8 (the container stores one byte per symbol, so the field "
                         "must have 256 elements)");
    return static_cast<uint16_t>(mask);
}

// Records what was asked for instead of a field element, since which element a power of the
// primitive element is depends on the field polynomial. RootChoice::resolve turns the choice into
// an element once a Field exists.
RootChoice parseRoot(std::string_view option, std::string_view text)
{
    const std::string t = trimmed(text);
    RootChoice r;
    // Neither prefix begins with the other, so their order does not matter. A prefix with nothing
    // after it, such as "a^", matches neither test, goes on to the number below and is refused
    // there.
    for (std::string_view prefix : {"alpha^", "a^"}) {
        if (t.size() > prefix.size() && std::string_view(t).substr(0, prefix.size()) == prefix) {
            const auto e = number(std::string_view(t).substr(prefix.size()));
            // The powers of a primitive element repeat after 255 steps, so exponents 0 to 254 name
            // each non-zero element once, and a^255 would be a^0 again.
            if (!e || *e > 254) bad(option, text, "a^E with E from 0 to 254");
            r.kind = RootChoice::Kind::Power;
            r.value = static_cast<int>(*e);
            return r;
        }
    }
    // The bare name leaves the choice as it was default-constructed.
    if (t == "a" || t == "alpha") return r;
    // A plain number is the element itself, not an exponent: "2" means the element 2, and "0x1D"
    // the element 29. Zero is excluded because it is no power of the primitive element.
    const auto v = number(t);
    if (!v || *v < 1 || *v > 255) bad(option, text, "a non-zero field element (1 to 255) or a^E");
    r.kind = RootChoice::Kind::Element;
    r.value = static_cast<int>(*v);
    return r;
}

// Needs the field built from the chosen polynomial: the same a^E can be a different element under
// another one, whereas an element given by number is returned unchanged.
uint8_t RootChoice::resolve(const Field& field) const
{
    switch (kind) {
    case Kind::Alpha: return field.alpha();
    case Kind::Power: return field.alphaPower(value);
    // Leaves the switch for the return below, where the cast loses nothing for a value from
    // parseRoot, which allows 1 to 255.
    case Kind::Element: break;
    }
    return static_cast<uint8_t>(value);
}

// Prefers the affinity mask of the calling process and falls back on the standard library's
// processor count. The result lies between 1 and kMaxThreads in either case.
int defaultThreads()
{
#ifdef __linux__
    // The processors the process may run on (taskset, a container's CPU
    // set), not all of the machine's: a set for up to 1024 of them first,
    // larger ones where the machine has more.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        // A set of chosen size lives on the heap, and each round releases its own before it
        // returns, breaks or tries the next size. From 1024 doubling to 65536 there are at most
        // seven rounds.
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        // The size in bytes is rounded up to whole mask words, and the _S macros and the system
        // call must be given this same size.
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const int got = ::sched_getaffinity(0, bytes, set);
        // A failed call counts as zero processors, so the set is not read after an error.
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        // Saved before CPU_FREE, which may change errno; the decision to retry depends on it.
        const int err = errno;
        CPU_FREE(set);
        if (count > 0) return std::min(count, kMaxThreads);
        // EINVAL is how the kernel reports a set too small for its own mask, so the loop goes on
        // with one twice as large. Another error would not be cured by more room and leads to the
        // fallback.
        if (got != 0 && err != EINVAL) break;
    }
#endif
    // The standard allows 0 for "unknown", which becomes one thread.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, kMaxThreads));
}

namespace {

// The options encode and protect share.
EncodeArgs codeOptions(std::string_view command, const ParsedArgs& a)
{
    // Starts from the defaults of EncodeArgs; the lines below overwrite a field only when its
    // option was given.
    EncodeArgs e;
    e.threads = defaultThreads();
    // Both options set n and k, so with both present the one applied last would silently win.
    if (a.has("code") && a.has("redundancy"))
        throw UsageError(std::string(command) + ": give --code or --redundancy, not both");
    // std::tie assigns the returned pair to both fields together, so n and k come from the same
    // option.
    if (auto v = a.get("code")) std::tie(e.params.n, e.params.k) = parseCode("--code", *v);
    if (auto v = a.get("redundancy")) std::tie(e.params.n, e.params.k) = parseRedundancy("--redundancy", *v);
    if (auto v = a.get("field")) e.params.fieldPoly = parseFieldPoly("--field", *v);
    // Kept as an unresolved choice, because the element it stands for depends on the field
    // polynomial.
    if (auto v = a.get("first-root")) e.root = parseRoot("--first-root", *v);
    if (auto v = a.get("threads")) e.threads = parseThreads("--threads", *v);
    // Stored as a logarithm. This helper does not know the format, so parseEncode is the one to
    // refuse the option for format 1.
    if (auto v = a.get("sector-size")) e.sectorLog = parseSectorSize("--sector-size", *v);
    e.quiet = a.has("quiet");
    e.force = a.has("force");
    e.json = a.has("json");
    return e;
}

} // namespace

// An empty result means that help was asked for, not that parsing failed; errors leave as
// UsageError. The order inside matters: the format is settled first, then the options tied to a
// format are checked against it.
std::optional<EncodeArgs> parseEncode(std::span<const std::string> args)
{
    const ParsedArgs a = parseArgs("encode", args, kEncodeOptions);
    // Returning before the operand check lets "rvkec encode --help" work without IN and OUT.
    if (a.help) return std::nullopt;
    EncodeArgs e = codeOptions("encode", a);
    // --depth belongs to format 1's layout, so it chooses that format.
    if (auto v = a.get("format")) e.format = static_cast<int>(parseUnsigned("--format", *v, 1, 2));
    else if (a.has("depth")) e.format = 1;
    // Given alone, --depth has already selected format 1 above, so this error needs an explicit
    // "--format 2" beside it.
    if (auto v = a.get("depth")) {
        if (e.format != 1) throw UsageError("encode: --depth is an option of --format 1");
        e.params.depth = parseDepth("--depth", *v);
    }
    // Tests the format in effect rather than the option, so "--depth 8 --sector-size 512" is
    // refused although --format was not typed.
    if (e.format == 1 && a.has("sector-size")) throw UsageError("encode: --sector-size is an option of --format 2");
    expectOperands("encode", a, 2, "IN and OUT");
    e.input = a.operands[0];
    e.output = a.operands[1];
    e.followSymlinks = a.has("follow-symlinks");
    // Both the JSON document and the container would go to standard output and mix there. This
    // needs e.output, so it follows the operands.
    if (e.json && e.output == "-")
        throw UsageError("encode: --json prints its document on standard output; OUT may not be \"-\"");
    return e;
}

// Serves two forms told apart by -o alone: with it the operands are the members of a set, without
// it there is a single FILE whose recovery file name is derived. Help gives an empty result, as in
// parseEncode.
std::optional<EncodeArgs> parseProtect(std::span<const std::string> args)
{
    const ParsedArgs a = parseArgs("protect", args, kProtectOptions);
    if (a.help) return std::nullopt;
    EncodeArgs e = codeOptions("protect", a);
    // There is no upper limit yet, because whether several paths are allowed depends on -o,
    // examined below.
    expectOperands("protect", a, 1, SIZE_MAX, "FILE, or -o SET.rvk and PATH...");
    e.followSymlinks = a.has("follow-symlinks");
    // Covers both forms, so it stands before they part.
    for (const std::string& path : a.operands)
        if (path == "-") throw UsageError("protect: FILE must be a file (encode takes standard input)");
    // Even a single PATH makes a set when -o is present; the count of operands plays no part in
    // the choice.
    if (const std::string* out = a.get("output")) {
        // "--output=" gives an empty name and is refused here together with standard output.
        if (out->empty() || *out == "-") throw UsageError("protect: -o must name the set's recovery file");
        e.set = true;
        e.output = *out;
        e.inputs = a.operands;
        // Without --base the field keeps its default, and the choice of base folder is left to the
        // code that writes the set.
        if (const std::string* base = a.get("base")) e.base = *base;
        return e;
    }
    // Never an operand taken as the output: it may be a file of the user's.
    if (a.operands.size() > 1)
        throw UsageError("protect: several PATHs make a set; name its recovery file with -o SET.rvk (see rvkec "
                         "protect --help)");
    // Reached only without -o, as the set form has returned by now.
    if (a.has("base")) throw UsageError("protect: --base belongs to a set (-o SET.rvk)");
    e.input = a.operands[0];
    // The suffix is appended, not substituted: "a.txt" gives "a.txt.rvk". protectedName undoes
    // exactly this.
    e.output = e.input + ".rvk";
    return e;
}

// Does not open the files, so it cannot tell recovery data, a container and a set apart. It fills
// in the fields for all three readings of the operands and leaves the choice to the code that
// reads the first file.
std::optional<RepairArgs> parseRepair(std::span<const std::string> args)
{
    const ParsedArgs a = parseArgs("repair", args, kRepairOptions);
    if (a.help) return std::nullopt;
    RepairArgs r;
    r.threads = defaultThreads();
    r.force = a.has("force");
    r.quiet = a.has("quiet");
    r.backup = !a.has("no-backup");
    r.json = a.has("json");
    r.followSymlinks = a.has("follow-symlinks");
    if (auto v = a.get("threads")) r.threads = parseThreads("--threads", *v);
    if (auto v = a.get("decoder")) r.decoder = parseDecoder("--decoder", *v);
    expectOperands("repair", a, 1, SIZE_MAX, "FILE.rvk (or a container) and optionally FILE");
    r.recovery = a.operands[0];
    // The operands after the first are the places to search when the recovery file is a set; the
    // first of them is also taken as FILE below.
    r.roots.assign(a.operands.begin() + 1, a.operands.end());
    if (const std::string* base = a.get("base")) r.base = *base;
    // Keeps a name the user typed distinguishable from one derived from the recovery file's name.
    r.fileGiven = a.operands.size() >= 2;
    // The derived name is empty when the first operand does not end in ".rvk", as can be the case
    // for a container.
    r.file = r.fileGiven ? a.operands[1] : protectedName(r.recovery);
    // Also catches a derived name: "-.rvk" would otherwise lead to the file "-".
    if (r.recovery == "-" || r.file == "-") throw UsageError("repair: the files must be named (not \"-\")");
    return r;
}

// The inverse of the naming in parseProtect: "a.txt.rvk" gives "a.txt". An empty result means that
// no name can be derived.
std::string protectedName(const std::string& recovery)
{
    constexpr std::string_view ext = ".rvk";
    // The length test comes first so that the subtraction cannot wrap. With <= it also refuses
    // ".rvk" alone, which would leave an empty name, so name.back() below has a character to look
    // at.
    if (recovery.size() <= ext.size() || recovery.compare(recovery.size() - ext.size(), ext.size(), ext) != 0)
        return {};
    std::string name = recovery.substr(0, recovery.size() - ext.size());
    // "dir/.rvk" would leave "dir/", a folder rather than a file.
    if (name.back() == '/') return {};
    return name;
}

// One parser for both commands, as they take the same input and differ in whether something is
// written. `verify` selects the option table, the operands expected and the fields filled from
// them.
std::optional<DecodeArgs> parseDecode(std::span<const std::string> args, bool verify)
{
    const std::string_view command = verify ? "verify" : "decode";
    // Options that the other command alone knows have been refused by parseArgs at this point, so
    // the shared look-ups below just find them absent.
    const ParsedArgs a = verify ? parseArgs(command, args, kVerifyOptions) : parseArgs(command, args, kDecodeOptions);
    if (a.help) return std::nullopt;
    DecodeArgs d;
    d.threads = defaultThreads();
    d.force = a.has("force");
    d.quiet = a.has("quiet");
    d.json = a.has("json");
    d.followSymlinks = a.has("follow-symlinks");
    if (auto v = a.get("threads")) d.threads = parseThreads("--threads", *v);
    if (auto v = a.get("decoder")) d.decoder = parseDecoder("--decoder", *v);
    if (verify) {
        expectOperands(command, a, 1, SIZE_MAX, "IN and optionally FILE");
        // FILE stays at its default when not given; unlike parseRepair, no name is derived from IN
        // here.
        if (a.operands.size() >= 2) d.file = a.operands[1];
        // As in repair, the further operands double as the places to search for a set's files.
        d.roots.assign(a.operands.begin() + 1, a.operands.end());
        if (const std::string* base = a.get("base")) d.base = *base;
    } else {
        expectOperands(command, a, 2, "IN and OUT");
        d.output = a.operands[1];
        // Decoded bytes and the JSON document cannot share standard output.
        if (d.json && d.output == "-")
            throw UsageError("decode: --json prints its document on standard output; OUT may not be \"-\"");
    }
    // Both branches have required at least one operand, so the first one exists.
    d.input = a.operands[0];
    return d;
}

std::optional<DemoArgs> parseDemo(std::span<const std::string> args)
{
    const ParsedArgs a = parseArgs("demo", args, kDemoOptions);
    if (a.help) return std::nullopt;
    DemoArgs d;
    // The range is that of the type, so what can be refused is text that is no number or exceeds
    // 64 bits. Without the option the default seed of DemoArgs stays.
    if (auto v = a.get("seed")) d.seed = parseUnsigned("--seed", *v, 0, UINT64_MAX);
    expectOperands("demo", a, 0, "no operands");
    return d;
}

std::optional<BenchArgs> parseBench(std::span<const std::string> args)
{
    const ParsedArgs a = parseArgs("bench", args, kBenchOptions);
    if (a.help) return std::nullopt;
    BenchArgs b;
    b.threads = defaultThreads();
    // Bounded at 65536 megabytes; without the option the default of BenchArgs stays.
    if (auto v = a.get("size")) b.megabytes = parseUnsigned("--size", *v, 1, 65536);
    if (auto v = a.get("threads")) b.threads = parseThreads("--threads", *v);
    expectOperands("bench", a, 0, "no operands");
    return b;
}

// Looks at the raw arguments and throws no usage error, so it has an answer even for a command
// line that the command's own parser refuses.
bool wantsJson(std::string_view command, std::span<const std::string> args)
{
    // These are the commands whose option tables contain "json"; the list and the tables have to
    // change together.
    if (command != "encode" && command != "decode" && command != "verify" && command != "protect" && command != "repair")
        return false;
    for (const std::string& a : args) {
        // Stops where parseArgs stops reading options, so a file named "--json" after "--" does
        // not count.
        if (a == "--") break;
        if (a == "--json") return true;
    }
    return false;
}

std::string_view mainHelp()
{
    // The literal starts right behind the parenthesis, so the output has no blank first line. The
    // returned view refers to static storage and stays valid.
    return R"(Usage: rvkec COMMAND [OPTIONS] [ARGS]

Protects files against corruption with Reed-Solomon codes, and repairs them.

Commands:
  encode IN OUT    write a container: IN followed by its recovery data
  decode IN OUT    repair a container and write the original bytes
  protect FILE     write FILE's recovery data alone, to FILE.rvk (-o: a set)
  repair FILE.rvk  restore FILE and its recovery data, or a container in place
  verify IN        check a container, or FILE against FILE.rvk, writing nothing
  demo             damage and repair a built-in sample text
  bench            measure the library's encoding and decoding speed
  help [COMMAND]   show this help, or a command's help

A file name of "-" means standard input or standard output. encode, decode
and protect replace an existing file only with --force (repair replaces
FILE by design, keeping the damaged copy); a device or FIFO is written in place.
Exit status: 0 intact (decode, repair: what they leave is intact, after
repair too), 1 damaged beyond repair (nothing written without --force),
2 usage or I/O errors, 3 (verify) damaged, and repair restores all of it:
the data, and the recovery data too.
Run "rvkec COMMAND --help" for a command's options.
)";
}

namespace {

// What encode and protect share in their help.
#define RVKEC_CODE_OPTIONS                                                                  \
    "  -r, --redundancy P%     recovery data of at least P % of the file (default\n"       \
    "                          14%, RS(255,223)); the code is RS(255,K) with the\n"        \
    "                          largest K that gives it\n"                                 \
    "  -c, --code N,K          the code itself instead (N 3 to 255, K 1 to N-2)\n"         \
    "      --field POLY        field polynomial of degree 8, as x^8+x^4+x^3+x^2+1\n"       \
    "                          or 0x11D (the default)\n"                                 \
    "      --first-root R      first root of the generator: a non-zero element\n"          \
    "                          (2, 0x1D) or a power a^E of the primitive element\n"        \
    "                          (default a, the primitive element)\n"                      \
    "      --sector-size B     bytes per checked sector, 64 to 4096, a power of two\n"     \
    "                          (default: the size with the least recovery data,\n"        \
    "                          4096 for files from about 13 MB)\n"                         \
    "  -j, --threads N         worker threads (default: one per usable processor)\n"        \
    "  -q, --quiet             no summary\n"                                            \
    "      --json              the summary as one JSON document on standard output\n"    \
    "                          (docs/json-report.md); the text on standard error\n"

// A macro and not a constant, because adjacent string literals are joined by the compiler and the
// command texts below splice it in that way. The region column is (N-K)/K, as N-K lost slices can
// be rebuilt and the file fills K of them: for RS(255,242) that is 13/242 = 5.4%, for RS(255,170)
// 85/170 = 50%. A change to the rounding in parseRedundancy would make the code column wrong.
#define RVKEC_SURVIVES                                                                      \
    "What a setting survives (the original cut into K slices, the parity into N-K;\n"      \
    "each codeword takes one byte of every slice; each sector has a checksum):\n"          \
    "  -r      code         lost or damaged region   scattered errors in a 1 GiB file\n"   \
    "  5%      RS(255,242)  5.4 % of the file        0.08 % of the bytes\n"               \
    "  10%     RS(255,231)  10.4 %                   0.5 %\n"                             \
    "  14%     RS(255,223)  14.3 %                   1 %\n"                               \
    "  25%     RS(255,204)  25 %                     2.5 %\n"                             \
    "  50%     RS(255,170)  50 %                     6 %\n"                               \
    "  100%    RS(255,127)  100 %                    11 %\n"                              \
    "A lost region is a run of damaged, zeroed or missing bytes (a cut-off end\n"         \
    "too); several are repaired while no sector column holds more than N-K of their\n"   \
    "sectors. An inserted or deleted byte costs the sector it falls in (the others\n"     \
    "are found again by their checksums). In a mix of lost regions and scattered\n"      \
    "errors, a sector with any wrong byte is damaged: a column is repaired while it\n"    \
    "holds at most N-K damaged sectors, or else while each of its codewords has\n"       \
    "2 x errors + lost bytes <= N-K, where only missing, cut-off or blanked sectors\n"   \
    "(one value but for a few bytes) and the longest runs of damage count as lost.\n"    \
    "A region overwritten with other bytes, amid errors in nearly every sector, is\n"   \
    "not told from them: its bytes then count as errors.\n"                             \
    "Recovery data is rounded up to whole sectors.\n"

// Each command's --help text.
struct CommandHelp {
    // Compared whole and with case respected by commandHelp, so it must equal the name typed on
    // the command line.
    std::string_view command;
    std::string_view text;
};
// encode and protect use ordinary literals because they splice in the shared macros, whose names
// would be plain text inside a raw string; the other entries need no macro and are raw. The texts
// are independent of the option tables at the top, so an option added there has to be described
// here by hand.
constexpr CommandHelp kCommandHelp[] = {
    {"encode",
     "Usage: rvkec encode [OPTIONS] IN OUT\n"
               "\n"
               "Writes a container that protects IN: a header record, IN's bytes unchanged,\n"
               "then its recovery data (format 2: parity slices, a table of sector checksums\n"
               "kept twice, six more copies of the header), then a summary of what it\n"
               "survives.\n"
               "\n"
               "Options:\n" RVKEC_CODE_OPTIONS
               "  -f, --force             replace an existing OUT\n"
               "      --format 1|2        the container format (default 2); format 1 cuts IN\n"
               "                          into blocks of D interleaved codewords instead\n"
               "  -d, --depth D           format 1's interleaving depth, 1 to 4096 (default\n"
               "                          64; it survives bursts of D*floor((N-K)/2) bytes)\n"
               "      --follow-symlinks   write through a symbolic link at OUT owned by\n"
               "                          another user (refused otherwise)\n"
               "  -h, --help              show this help\n"
               "\n" RVKEC_SURVIVES
               "\n"
               "IN or OUT may be \"-\" for standard input or output. Format 2's layout follows\n"
               "from the length, so a stream is first copied to a temporary file in $TMPDIR\n"
               "(format 1 streams without one). OUT appears only when complete and synced\n"
               "to the disk; an existing file is replaced only with --force (at once, and\n"
               "it keeps its mode), a new one gets IN's permission bits less the umask. A\n"
               "device or FIFO is written in place. OUT may not be IN. The summary goes to standard output,\n"
               "or to standard error when OUT is standard output.\n"},
    {"protect",
     "Usage: rvkec protect [OPTIONS] FILE\n"
               "       rvkec protect [OPTIONS] -o SET.rvk PATH...\n"
               "\n"
               "Writes FILE's recovery data alone to FILE.rvk, leaving FILE as it is; repair\n"
               "restores FILE from it. With -o, the files and folders PATH... (folders\n"
               "recursively) are protected as one set in SET.rvk, which holds their names\n"
               "relative to the base folder (the folder holding SET.rvk unless --base),\n"
               "sizes, permission bits and times; symbolic links inside folders are not\n"
               "followed, and they, devices, FIFOs and sockets are skipped with a note.\n"
               "Several PATHs without -o are refused. An existing FILE.rvk (SET.rvk) is not\n"
               "replaced unless --force is given.\n"
               "\n"
               "Options:\n" RVKEC_CODE_OPTIONS
               "  -o, --output SET.rvk    protect the PATHs as a set, in SET.rvk\n"
               "      --base DIR          the set's base folder: every PATH must lie under it\n"
               "  -f, --force             replace an existing FILE.rvk (SET.rvk)\n"
               "      --follow-symlinks   write through a symbolic link at OUT owned by\n"
               "                          another user (refused otherwise)\n"
               "  -h, --help              show this help\n"
               "\n" RVKEC_SURVIVES},
    {"repair",
      R"(Usage: rvkec repair [OPTIONS] FILE.rvk [FILE]
       rvkec repair [OPTIONS] CONTAINER
       rvkec repair [OPTIONS] SET.rvk [PATH...]

Restores FILE (FILE.rvk's name without ".rvk", unless FILE is given) from the
recovery data in FILE.rvk. The restored file is written under a temporary name
and renamed over FILE when it matches the original's checksum; the damaged
copy is kept as FILE.damaged (or FILE.damaged.1, ...). An intact FILE is left
alone, not written. When the damage is beyond repair, nothing is written
(exit status 1) unless --force is given; a FILE that is missing is rebuilt
when the code can. Once FILE is intact, a damaged FILE.rvk is written anew
from it (the same code and sectors, as protect wrote it).

A container (written by encode) whose original is intact or restored in full
but which is damaged anywhere is written anew in place, as encode wrote it
(its original restored first to a temporary file in $TMPDIR);
the damaged copy is kept as CONTAINER.damaged when its original was damaged.
A container with damage left is not written, even with --force (decode
--force writes what could be restored).

A set (protect -o SET.rvk): the files and folders that are damaged or missing
under the base folder are written anew, each as FILE is (the damaged copy kept
as NAME.damaged), and missing ones recreated with their permission bits (less
set-user-ID, set-group-ID and sticky bits) and times; the PATHs are searched
for files not at their names (default: the base folder). A name in the set's
file table that would lead outside the base folder (.., absolute, through a
symbolic link) is refused and reported, never written.

Exit status: 0 all intact now, 1 damage left, 2 errors.

Options:
  -f, --force             replace FILE even when damage remains; the damaged
                          byte ranges are listed, all of them (a FILE cut
                          short gets the original's length: what is there,
                          and zeros where nothing is)
      --no-backup         do not keep the damaged copy
      --base DIR          a set's base folder (default: the folder holding SET.rvk)
      --follow-symlinks   replace the file a symbolic link at FILE leads to
                          when the link belongs to another user (refused
                          otherwise)
  -q, --quiet             no report (errors are still shown)
      --json              the report as one JSON document on standard output
                          (docs/json-report.md); the text on standard error
      --decoder bm|ee     Berlekamp-Massey or Euclidean decoder (the same
                          result; default: ee for format 2, bm for format 1)
  -j, --threads N         worker threads (default: one per usable processor)
  -h, --help              show this help
)"},
    {"decode",
      R"(Usage: rvkec decode [OPTIONS] IN OUT

Repairs the container IN (format 2 or 1) and writes the original bytes to
OUT, then reports what was read and corrected. When damage cannot be
repaired, nothing is written (exit status 1) unless --force is given.
Exit status 0 means the output is intact, after repair too; the container
itself is not changed (rvkec repair writes a damaged one anew).

Options:
  -f, --force             replace an existing OUT; and write the output even
                          when damage remains: every
                          byte range of it that is not known to be right is
                          listed, all of them (without --force, the first ten).
                          Format 2 writes the original's length: what is
                          there, and zeros where nothing is (a container cut
                          short); format 1 ends where nothing is left
      --follow-symlinks   write through a symbolic link at OUT owned by
                          another user (refused otherwise)
  -q, --quiet             no report (errors are still shown)
      --json              the report as one JSON document on standard output
                          (docs/json-report.md); the text on standard error
      --decoder bm|ee     Berlekamp-Massey or Euclidean decoder (the same
                          result; default: ee for format 2, bm for format 1)
  -j, --threads N         worker threads (default: one per usable processor)
  -h, --help              show this help

IN or OUT may be "-". A stream is read up to the container's end and no
further (format 2's leading header record gives its length; the stream is
copied to a temporary file in $TMPDIR to be read). OUT appears only when
complete and synced to the disk; an existing file is replaced only with
--force (at once, and it keeps its mode), a new one gets IN's permission
bits less the umask. A
device, FIFO or pipe (such as /dev/null) is written in place, and only with
an intact result unless --force (format 2 builds it in a temporary file
first, format 1 checks the whole container first). The report goes to
standard output, or to standard error when OUT is standard output.
)"},
    {"verify",
      R"(Usage: rvkec verify [OPTIONS] IN [FILE]
       rvkec verify [OPTIONS] SET.rvk [PATH...]

Checks the container IN as decode would, or, when IN is recovery data written
by protect, FILE (IN's name without ".rvk", unless given) against it as repair
would; then reports, writing nothing. The report gives, beside the damage,
the column closest to the code's limit and how many more sectors it could
lose. A set's recovery data (protect -o SET.rvk) is checked against each of
its files and folders under the base folder (intact, damaged, missing, or
found elsewhere: under the PATHs, by default the base folder).

Exit status: 0 intact, the data and the recovery data; 3 damaged, and
repair (or decode) restores all of it (the damage may be in the recovery
data alone); 1 damaged beyond repair; 2 errors.

Options:
  -q, --quiet             no report, only the exit status
      --json              the report as one JSON document on standard output
                          (docs/json-report.md); the text on standard error
      --base DIR          a set's base folder (default: the folder holding SET.rvk)
      --decoder bm|ee     Berlekamp-Massey or Euclidean decoder (the same
                          result; default: ee for format 2, bm for format 1)
  -j, --threads N         worker threads (default: one per usable processor)
  -h, --help              show this help
)"},
    {"demo",
      R"(Usage: rvkec demo [--seed S]

Protects a built-in sample text in a format-2 container in memory, zeroes a
run of its sectors, changes single bytes in others, inserts a byte, decodes
it, and shows the damaged and the repaired text; then measures the speed with
the same kinds of damage on a few megabytes, on one thread per usable
processor. The same seed gives the same damage.

Options:
      --seed S            seed of the damage (default 2024)
  -h, --help              show this help
)"},
    {"bench",
      R"(Usage: rvkec bench [OPTIONS]

Measures the library's encoding and decoding throughput for a few codes on
one thread; RS(255,223) with the damage that format 2's repairs decode
(scattered errors, and 1 to 32 erasures a codeword), with either decoder; the
format-1 container pipeline; and format 2's protect and two repairs (a lost
run, scattered errors) in memory, each beside the library doing the same
work, on one and N threads; in MB/s of original data.

Options:
  -s, --size MB           megabytes of data per measurement (default 32)
  -j, --threads N         threads of the pipeline runs (default: one per usable
                          processor)
  -h, --help              show this help
)"},
};

} // namespace

// A linear search over a handful of entries; the order of the table does not matter.
std::string_view commandHelp(std::string_view command)
{
    for (const CommandHelp& h : kCommandHelp)
        if (h.command == command) return h.text;
    // An empty view marks a name without a help text, so the caller can tell an unknown command
    // from a known one.
    return {};
}

} // namespace rvkec::tool
