// rvkec demo: the sample text is encoded in memory, damaged with scattered
// byte errors and one long burst (kept within what each codeword corrects),
// decoded, and the damage and the repair are shown side by side; then the
// same kind of damage on a few megabytes measures the throughput.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cli.h"
#include "code.h"
#include "commands.h"
#include "engine.h"
#include "errors.h"
#include "report.h"
#include "sample_text.h"

namespace rvkec::tool {
namespace {

// The burst of 200 bytes is spread over 16 interleaved rows: 200 = 12 * 16 + 8, so inside one
// block eight rows take 13 hits and the other eight take 12.
constexpr uint32_t kDemoDepth = 16;
constexpr size_t kBurst = 200;
constexpr double kScatterRate = 0.01; // of the stored bytes
constexpr size_t kExcerpt = 64;
constexpr size_t kSpeedBytes = size_t{8} << 20;

// A codec that corrects nothing: decoding with it shows the data as received.
class AsReceived final : public CodeSource {
public:
    // The parameters are copied, so this source does not depend on the lifetime of the Params the
    // factory was called with.
    explicit AsReceived(const Params& p) : p_(p) {}
    const Params& params() const override { return p_; }
    void prepareRowLength(int) override {}
    std::unique_ptr<RowCodec> worker() const override
    {
        struct Codec final : RowCodec {
            int parityBytes;
            explicit Codec(int p) : parityBytes(p) {}
            void encode(const uint8_t*, uint8_t*, int) override {}
            // Success is reported with the row left untouched, so damaged bytes stay in place for
            // the "before" excerpt.
            bool decode(uint8_t*, int, const int*, int) override { return true; }
            int parity() const override { return parityBytes; }
        };
        return std::make_unique<Codec>(p_.parity());
    }

private:
    Params p_;
};

// Damages a container's blocks in place: one burst of `burst` bytes at a
// random place, then scattered errors at `rate`, never more than t in any
// codeword. Returns the number of bytes changed.
uint64_t damage(std::vector<uint8_t>& c, const Header& h, size_t burst, double rate, std::mt19937_64& rng)
{
    // Half the parity is the number of errors at unknown positions that a codeword can correct;
    // damage() treats it as a hard cap per codeword.
    const Geometry g(h);
    const int t = h.params.parity() / 2;
    const uint64_t begin = kLeadingBytes, end = g.trailingOffset();
    // With no blocks between the header copies there is nothing to hit. Leaving here also keeps
    // blockCount() - 1 from wrapping and the modulo by span from dividing by zero.
    if (end <= begin) return 0;
    // Which codeword a stored byte belongs to: (block, row) numbered densely.
    auto codeword = [&](uint64_t offset) {
        const uint64_t rel = offset - begin;
        const uint64_t block = std::min<uint64_t>(rel / g.fullBlockStored(), g.blockCount() - 1);
        // Stored bytes cycle through the rows of a block, so the offset within the block modulo
        // the depth is the row. At depth 16, the byte 35 places into block 1 is in row 3, hence
        // codeword 1 * 16 + 3 = 19.
        const uint64_t within = offset - g.block(block).storedOffset;
        return block * h.params.depth + within % h.params.depth;
    };
    std::vector<int> hits(static_cast<size_t>(g.blockCount() * h.params.depth), 0);
    std::vector<bool> hit(c.size(), false);
    uint64_t changed = 0;
    auto flip = [&](uint64_t offset) {
        int& n = hits[static_cast<size_t>(codeword(offset))];
        // A draw that lands on an already changed byte or a full codeword is dropped, not moved
        // elsewhere. Changing a byte twice could restore it and would count it twice.
        if (hit[offset] || n >= t) return;
        // The mask is 1 to 255, never 0, so the XOR is certain to change the byte.
        c[offset] ^= static_cast<uint8_t>(1 + rng() % 255);
        hit[offset] = true;
        ++n;
        ++changed;
    };
    const uint64_t span = end - begin;
    // Clamping the burst to the span keeps span - burst + 1 at least 1; a burst as long as the
    // span can then only start at begin.
    burst = static_cast<size_t>(std::min<uint64_t>(burst, span));
    const uint64_t start = begin + rng() % (span - burst + 1);
    for (uint64_t i = 0; i < burst; ++i) flip(start + i);
    // This is a number of draws, rounded down: a span of 4096 at 0.01 gives 40. Fewer bytes may
    // change, since flip() drops some draws.
    const uint64_t scattered = static_cast<uint64_t>(static_cast<double>(span) * rate);
    for (uint64_t i = 0; i < scattered; ++i) flip(begin + rng() % span);
    return changed;
}

std::string printable(const uint8_t* p, size_t n)
{
    std::string s;
    // Each byte becomes exactly one character, which keeps the line of carets aligned under the
    // excerpt.
    for (size_t i = 0; i < n; ++i) s += p[i] == '\n' ? ' ' : (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
    return s;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

CodeFactory factoryFor(Code& code)
{
    // The same records for every run: the parameters never change here.
    return [&code](const Params&) -> std::unique_ptr<CodeSource> {
        // The wrapper only refers to the caller's Code, which must outlive the decoding; the
        // decoder owns and destroys just the wrapper. Whatever Code has prepared is thus shared
        // between runs.
        struct Borrowed final : CodeSource {
            Code& c;
            explicit Borrowed(Code& code) : c(code) {}
            const Params& params() const override { return c.params(); }
            void prepareRowLength(int n) override { c.prepareRowLength(n); }
            std::unique_ptr<RowCodec> worker() const override { return c.worker(); }
        };
        return std::make_unique<Borrowed>(code);
    };
}

} // namespace

int runDemo(std::span<const std::string> args)
{
    const auto a = parseDemo(args);
    if (!a) {
        std::fputs(commandHelp("demo").data(), stdout);
        return kExitOk;
    }
    // One generator serves both damage() calls, so a seed fixes the damage of the whole run, and
    // an extra draw in the first call would shift the second.
    std::mt19937_64 rng(a->seed);
    Params p;
    p.depth = kDemoDepth;
    {
        // The first root is derived from the field, so it has to be set before Code is built from
        // p.
        const Field f(p.fieldPoly);
        p.firstRoot = f.alpha();
    }
    Code code(p);
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(kSampleText.data()), kSampleText.size());

    MemoryInput plain(text);
    MemoryOutput container;
    const Header h = encodeContainer(plain, container, code, {});
    const Geometry g(h);
    std::vector<uint8_t> damaged = container.bytes;
    const uint64_t injected = damage(damaged, h, kBurst, kScatterRate, rng);

    MemoryInput rawIn(damaged);
    MemoryOutput raw;
    // The same damaged bytes are decoded twice, here without correction. This strips headers and
    // parity, so raw.bytes[j] lines up with text[j].
    decodeContainer(rawIn, &raw, [](const Params& q) { return std::make_unique<AsReceived>(q); }, {});
    MemoryInput fixIn(damaged);
    MemoryOutput fixed;
    const DecodeReport r = decodeContainer(fixIn, &fixed, factoryFor(code), {});

    // The excerpt: the window of the text where the damage is densest.
    size_t best = 0, bestCount = 0;
    // Windows advance by 8 bytes and overlap. The strict comparison below keeps the earliest of
    // equal windows, and a text shorter than one window leaves best at 0.
    for (size_t i = 0; i + kExcerpt <= text.size(); i += 8) {
        size_t count = 0;
        for (size_t j = i; j < i + kExcerpt; ++j) count += raw.bytes[j] != text[j];
        if (count > bestCount) {
            best = i;
            bestCount = count;
        }
    }
    const size_t n = std::min(kExcerpt, text.size());
    std::string marks;
    for (size_t j = best; j < best + n; ++j) marks += raw.bytes[j] != text[j] ? '^' : ' ';
    while (!marks.empty() && marks.back() == ' ') marks.pop_back();

    std::printf("rvkec demo: a sample text is protected, damaged and repaired\n\n");
    std::printf("  text        %zu bytes of prose\n", text.size());
    std::printf("  code        %s\n", describeParams(p).c_str());
    std::printf("  container   %zu bytes: %llu %s of %u interleaved codewords; any burst of up to %llu bytes "
                "is corrected\n",
                container.bytes.size(), static_cast<unsigned long long>(g.blockCount()),
                g.blockCount() == 1 ? "block" : "blocks", p.depth, static_cast<unsigned long long>(p.burstBound()));
    std::printf("  damage      one burst of %zu bytes and scattered byte errors: %llu bytes changed\n\n", kBurst,
                static_cast<unsigned long long>(injected));
    std::printf("  before      \"%s\"\n", printable(raw.bytes.data() + best, n).c_str());
    std::printf("               %s\n", marks.c_str());
    std::printf("  after       \"%s\"\n\n", printable(fixed.bytes.data() + best, n).c_str());
    // The sizes are compared first, so std::equal cannot run past the end of the decoded bytes.
    const bool same = fixed.bytes.size() == text.size() && std::equal(text.begin(), text.end(), fixed.bytes.begin());
    std::printf("  decoded     %llu errors injected, %llu corrected, in %llu of %llu codewords; checksum %s; "
                "the text is %s\n",
                static_cast<unsigned long long>(injected), static_cast<unsigned long long>(r.correctedSymbols),
                static_cast<unsigned long long>(r.correctedCodewords), static_cast<unsigned long long>(r.codewords),
                r.checksumMatches() ? "matches" : "does not match", same ? "intact" : "NOT intact");

    // Throughput: the text repeated to a few megabytes, damaged alike.
    std::vector<uint8_t> big(kSpeedBytes);
    // The index wraps at the end of the text, which must not be empty.
    for (size_t i = 0; i < big.size(); ++i) big[i] = text[i % text.size()];
    const int threads = defaultThreads();
    EngineOptions options;
    options.threads = threads;
    MemoryInput bigIn(big);
    MemoryOutput bigContainer;
    const auto t0 = std::chrono::steady_clock::now();
    const Header bh = encodeContainer(bigIn, bigContainer, code, options);
    const auto t1 = std::chrono::steady_clock::now();
    // The damage falls between t1 and t2, outside both timed intervals. It changes the container
    // in place, so it must follow the encoding and precede the decoding.
    damage(bigContainer.bytes, bh, kBurst, kScatterRate, rng);
    MemoryInput bigDamaged(bigContainer.bytes);
    const auto t2 = std::chrono::steady_clock::now();
    // With no output the decoder still rebuilds and checksums every block it reads, so br.intact()
    // remains meaningful while writing is left out of the timing.
    const DecodeReport br = decodeContainer(bigDamaged, nullptr, factoryFor(code), options);
    const auto t3 = std::chrono::steady_clock::now();
    // Megabytes are decimal here: 8 << 20 is 8388608 bytes, or 8.39 MB, printed as 8.
    const double mb = static_cast<double>(big.size()) / 1e6;
    std::printf("  speed       encode %.0f MB/s, decode with the same damage %.0f MB/s (%.0f MB, %d %s)\n",
                mb / seconds(t1 - t0), mb / seconds(t3 - t2), mb, threads, threads == 1 ? "thread" : "threads");
    // Success needs the text compared byte for byte and both decode reports intact, so damage left
    // in the throughput run also changes the exit code.
    return same && r.intact() && br.intact() ? kExitOk : kExitDamaged;
}

} // namespace rvkec::tool
