// SPDX-License-Identifier: MIT
// Option parsing and the value syntaxes of the commands.
#include <gtest/gtest.h>

#include "cli/cli.h"
#include "common/errors.h"

namespace rvktool {
namespace {

using namespace rvkec::tool;

// Each entry gives the long name, the short letter (0 for none) and whether the option takes a
// value.
const OptionDef kDefs[] = {{"depth", 'd', true}, {"force", 'f', false}, {"code", 0, true}};

ParsedArgs parse(std::vector<std::string> args) { return parseArgs("test", args, kDefs); }

TEST(Args, LongShortInlineAndSeparateValues)
{
    // The depth is given three times, as a separate value, attached to the letter and separate
    // after the letter. Operands may stand between options, and a lone "-" is an operand, not an
    // option.
    const ParsedArgs a = parse({"--depth", "5", "in", "-d7", "--code=10,4", "-f", "-", "-d", "9"});
    EXPECT_EQ(a.operands, (std::vector<std::string>{"in", "-"}));
    ASSERT_NE(a.get("depth"), nullptr);
    EXPECT_EQ(*a.get("depth"), "9"); // the last one counts
    EXPECT_EQ(*a.get("code"), "10,4");
    EXPECT_TRUE(a.has("force"));
    EXPECT_FALSE(a.help);
}

TEST(Args, DoubleDashEndsOptionsAndHelpIsSeen)
{
    // Help is recognised although kDefs does not list it. Without the "--", the "--depth" after it
    // would be an option and take "-f" as its value.
    const ParsedArgs a = parse({"-h", "--", "--depth", "-f"});
    EXPECT_TRUE(a.help);
    EXPECT_EQ(a.operands, (std::vector<std::string>{"--depth", "-f"}));
    EXPECT_TRUE(parse({"x", "--help"}).help);
}

TEST(Args, MistakesAreUsageErrorsNamingTheCommand)
{
    // In order: an unknown long and an unknown short option, a missing value in both forms, a
    // value given to a flag, and a flag with an unknown letter attached.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"-x"}, {"--depth"}, {"-d"}, {"--force=yes"}, {"-fq"},
    };
    for (const auto& args : bad) {
        try {
            parse(args);
            // Reached only when parse returns. An exception of another type is not caught here and
            // fails the test too.
            ADD_FAILURE() << args[0] << " accepted";
        } catch (const UsageError& e) {
            // Searching backwards from position 0 can match only at the start, so this asks for
            // the prefix "test: ", the command name that parse passes on.
            EXPECT_EQ(std::string(e.what()).rfind("test: ", 0), 0u) << e.what();
            EXPECT_EQ(e.exitCode(), kExitError);
        }
    }
}

TEST(Values, Code)
{
    EXPECT_EQ(parseCode("--code", "255,223"), (std::pair<int, int>{255, 223}));
    EXPECT_EQ(parseCode("--code", " 15 , 11 "), (std::pair<int, int>{15, 11}));
    EXPECT_EQ(parseCode("--code", "3,1"), (std::pair<int, int>{3, 1}));
    // The pair 255,254 is refused for its single check byte, the same limit checkParams keeps, and
    // 2,1 lies below the smallest code accepted, 3,1.
    for (const char* bad : {"", "255", "255,", ",223", "256,223", "255,254", "255,0", "2,1", "a,b", "255;223", "-1,3"})
        EXPECT_THROW(parseCode("--code", bad), UsageError) << bad;
}

TEST(Values, FieldPolynomial)
{
    EXPECT_EQ(parseFieldPoly("--field", "0x11D"), 0x11D);
    EXPECT_EQ(parseFieldPoly("--field", "0x11d"), 0x11D);
    // Plain decimal is taken as well: 285 = 256 + 29 = 0x11D.
    EXPECT_EQ(parseFieldPoly("--field", "285"), 0x11D);
    EXPECT_EQ(parseFieldPoly("--field", "x^8+x^4+x^3+x^2+1"), 0x11D);
    EXPECT_EQ(parseFieldPoly("--field", "x^8 + x^4 + x^3 + x + 1"), 0x11B);
    EXPECT_EQ(parseFieldPoly("--field", "1+x^2+x^3+x^4+x^8"), 0x11D);
    // The refused texts include a repeated term, degrees other than 8, an unknown variable, an
    // empty term and a prefix without digits.
    for (const char* bad : {"", "x^8+x^8+1", "x^9+1", "0x13", "x^4+x+1", "x^8+y+1", "x^8++1", "0x"})
        EXPECT_THROW(parseFieldPoly("--field", bad), UsageError) << bad;
    EXPECT_EQ(polyText(0x11D), "x^8 + x^4 + x^3 + x^2 + 1");
    // The first power is written "x" and the constant "1", without exponents.
    EXPECT_EQ(polyText(0x3), "x + 1");
}

TEST(Values, FirstRoot)
{
    EXPECT_EQ(parseRoot("-r", "a").kind, RootChoice::Kind::Alpha);
    const RootChoice e = parseRoot("-r", "0x1D");
    EXPECT_EQ(e.kind, RootChoice::Kind::Element);
    EXPECT_EQ(e.value, 0x1D);
    const RootChoice pw = parseRoot("-r", "alpha^112");
    EXPECT_EQ(pw.kind, RootChoice::Kind::Power);
    EXPECT_EQ(pw.value, 112);
    EXPECT_EQ(parseRoot("-r", "a^0").value, 0);
    // Exponents run from 0 to 254. In a field of 256 elements every nonzero element to the power
    // 255 is 1, so a^255 would only repeat a^0.
    for (const char* bad : {"0", "256", "a^255", "b^2", "a^", "x"}) EXPECT_THROW(parseRoot("-r", bad), UsageError) << bad;
}

TEST(Values, NumbersInRange)
{
    EXPECT_EQ(parseDepth("--depth", "1"), 1u);
    EXPECT_EQ(parseDepth("--depth", "4096"), 4096u);
    EXPECT_THROW(parseDepth("--depth", "0"), UsageError);
    EXPECT_THROW(parseDepth("--depth", "4097"), UsageError);
    // Trailing characters make the whole value wrong; the leading 12 is not used.
    EXPECT_THROW(parseDepth("--depth", "12x"), UsageError);
    EXPECT_THROW(parseThreads("--threads", "0"), UsageError);
    EXPECT_EQ(parseThreads("--threads", "8"), 8);
    // Twenty nines exceed the largest 64-bit value, about 1.8 * 10^19, so overflow must be
    // reported and not wrap into range.
    EXPECT_THROW(parseUnsigned("--seed", "99999999999999999999", 0, UINT64_MAX), UsageError);
}

TEST(Values, RedundancyGivesTheLargestMessageThatReachesIt)
{
    // The share is check bytes over message bytes, not over the codeword. K = 223 gives 32 / 223 =
    // 14.3498%, enough for 14.34% but not for 14.35%, which needs K = 222. The top value, 25400%,
    // is 254 check bytes for one message byte.
    const std::vector<std::pair<std::string, int>> cases = {
        {"14%", 223}, {"14", 223}, {" 14.34 % ", 223}, {"14.35%", 222}, {"5.5%", 241}, {"25%", 204}, {"100%", 127},
        {"0.79%", 253}, {"0.8%", 252}, {"25400%", 1},
    };
    for (const auto& [text, k] : cases) {
        EXPECT_EQ(parseRedundancy("-r", text), std::make_pair(255, k)) << text;
        // At least the share asked, and K + 1 would fall short of it.
        EXPECT_GE((255 - k) * 10000, k * static_cast<int>(std::stod(text) * 100 + 0.5)) << text;
    }
    // A share of 0.3% could be met by K = 254, but that leaves one check byte, which is refused.
    // More than two decimals are refused as well.
    for (const char* bad : {"", "%", "0", "0.3%", "25401%", "1.234%", "x", "-5%", "1e2", "0x10"})
        EXPECT_THROW(parseRedundancy("-r", bad), UsageError) << bad;
    // The result is the exponent, not the size: 4096 is 2^12 and 64 is 2^6.
    EXPECT_EQ(parseSectorSize("--sector-size", "4096"), 12);
    EXPECT_EQ(parseSectorSize("--sector-size", "64"), 6);
    for (const char* bad : {"32", "100", "8192"}) EXPECT_THROW(parseSectorSize("--sector-size", bad), UsageError) << bad;
}

TEST(Commands, EncodeDefaultsAndOptions)
{
    const std::vector<std::string> plain = {"in", "out"};
    const auto e = parseEncode(plain);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->params, Params{});
    EXPECT_EQ(e->root.kind, RootChoice::Kind::Alpha);
    EXPECT_EQ(e->input, "in");
    EXPECT_EQ(e->output, "out");
    EXPECT_GE(e->threads, 1);

    // Both operands may be "-" at once, and they still count as the two operands that encode
    // needs.
    const std::vector<std::string> all = {"-c", "204,188", "-d", "8", "--field", "0x11B", "--first-root", "1", "-j", "3", "-", "-"};
    const auto f = parseEncode(all);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->params.n, 204);
    EXPECT_EQ(f->params.k, 188);
    EXPECT_EQ(f->params.depth, 8u);
    EXPECT_EQ(f->params.fieldPoly, 0x11B);
    EXPECT_EQ(f->root.value, 1);
    EXPECT_EQ(f->threads, 3);

    EXPECT_EQ(f->format, 1) << "--depth chooses format 1";
    EXPECT_EQ(e->format, 2);

    const std::vector<std::string> help = {"--help"};
    // A request for help gives an empty result rather than an error, so callers must test the
    // result before using it.
    EXPECT_FALSE(parseEncode(help));
    const std::vector<std::string> one = {"in"};
    EXPECT_THROW(parseEncode(one), UsageError);
}

TEST(Commands, DecodeAndVerify)
{
    const std::vector<std::string> d = {"--force", "-q", "--decoder", "ee", "in", "out"};
    // The flag selects the command: false is decode, which needs an input and an output, and true
    // is verify, which takes the input alone.
    const auto a = parseDecode(d, false);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->force);
    EXPECT_TRUE(a->quiet);
    EXPECT_EQ(a->decoder, DecoderKind::Euclidean);
    const std::vector<std::string> v = {"in"};
    ASSERT_TRUE(parseDecode(v, true));
    EXPECT_FALSE(parseDecode(v, true)->decoder); // each format's own default
    EXPECT_THROW(parseDecode(v, false), UsageError);
    const std::vector<std::string> forceVerify = {"--force", "in"};
    EXPECT_THROW(parseDecode(forceVerify, true), UsageError); // verify writes nothing
    const std::vector<std::string> badDecoder = {"--decoder", "xx", "in", "out"};
    EXPECT_THROW(parseDecode(badDecoder, false), UsageError);
}

TEST(Commands, JsonAndForceWhereTheyBelong)
{
    using Args = std::vector<std::string>;
    // --json on the five commands that report; never with the data on stdout.
    EXPECT_TRUE(parseEncode(Args{"--json", "in", "out"})->json);
    EXPECT_TRUE(parseProtect(Args{"--json", "in"})->json);
    EXPECT_TRUE(parseRepair(Args{"--json", "in.rvk"})->json);
    EXPECT_TRUE(parseDecode(Args{"--json", "in", "out"}, false)->json);
    EXPECT_TRUE(parseDecode(Args{"--json", "in"}, true)->json);
    EXPECT_THROW(parseEncode(Args{"--json", "in", "-"}), UsageError);
    EXPECT_THROW(parseDecode(Args{"--json", "in", "-"}, false), UsageError);
    EXPECT_THROW(parseDemo(Args{"--json"}), UsageError);
    // --force replaces an existing output on every command that writes one.
    EXPECT_TRUE(parseEncode(Args{"-f", "in", "out"})->force);
    EXPECT_TRUE(parseProtect(Args{"--force", "in"})->force);
    // A recovery file without ".rvk" names its file, or is a container.
    const auto named = parseRepair(Args{"x.rvk"});
    // The name is derived by dropping ".rvk", and fileGiven stays false so that a derived name can
    // be told from one on the command line.
    EXPECT_EQ(named->file, "x");
    EXPECT_FALSE(named->fileGiven);
    EXPECT_TRUE(parseRepair(Args{"box"})->file.empty());
    EXPECT_TRUE(parseRepair(Args{"box", "f"})->fileGiven);
    // An error is a document too when --json was asked for, before "--".
    EXPECT_TRUE(wantsJson("verify", Args{"-q", "--json", "x"}));
    // After "--" the text "--json" is an operand. The command name matters too: demo has no such
    // option, so its answer is false.
    EXPECT_FALSE(wantsJson("verify", Args{"--", "--json"}));
    EXPECT_FALSE(wantsJson("demo", Args{"--json"}));
}

TEST(Help, EveryCommandHasIt)
{
    for (const char* c : {"encode", "decode", "verify", "protect", "repair", "demo", "bench"}) {
        const std::string text(commandHelp(c));
        EXPECT_EQ(text.rfind(std::string("Usage: rvkec ") + c, 0), 0u) << c;
    }
    // An unknown command gives empty text, not an exception.
    EXPECT_TRUE(commandHelp("nope").empty());
    EXPECT_NE(std::string(mainHelp()).find("Exit status"), std::string::npos);
}

} // namespace
} // namespace rvktool
